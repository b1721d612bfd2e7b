import { Outlet } from "@tanstack/react-router";

// The signed-in frame (side bar, top bar) wraps every signed-in page.
export function SignedInFrame() {
  return (
    <div data-testid="signed-in-frame" style={{ minHeight: "100vh" }}>
      <Outlet />
    </div>
  );
}
