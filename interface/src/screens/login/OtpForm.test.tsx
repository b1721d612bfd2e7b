import "@/ui/testing/dom";
import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

vi.mock("@tanstack/react-router", () => ({ useRouter: () => ({}) }));
vi.mock("sonner", () => ({ toast: { success() {}, error() {}, info() {}, dismiss() {}, loading: () => "t" } }));
vi.mock("@/ui/captcha/CaptchaWidget", () => ({ CaptchaWidget: () => null }));

import { render } from "@/ui/testing/render";
import { OtpForm } from "./OtpForm";

const INVALID = "Enter a valid email address.";

describe("the e-mail sign-in form", () => {
  it("drops the address's message the moment the address is valid, and brings it back when it is not", () => {
    render(<OtpForm channel="email" />);
    const box = screen.getByPlaceholderText("Enter your registered email address");
    fireEvent.change(box, { target: { value: "demo@brevana" } });
    expect(screen.getByText(INVALID)).toBeTruthy();
    // Checked at once, with nothing awaited: the message must not outlive the mistake.
    fireEvent.change(box, { target: { value: "demo@brevana.test" } });
    expect(screen.queryByText(INVALID)).toBeNull();
    fireEvent.change(box, { target: { value: "" } });
    expect(screen.getByText("Enter your registered email address.")).toBeTruthy();
  });
});
