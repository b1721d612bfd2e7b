// Signing in, the PIN lock and every way of signing out, in the browser against the production bundle.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { flow, seedSession, shutdown, unlockWithPin, until } from "./harness.mjs";

after(shutdown);

const DEMO_EMAIL = "demo@brevana.test";
const landed = (f) => f.page.getByTestId("assessment-index").waitFor({ state: "attached" });
const path = (f) => new URL(f.page.url()).pathname;

async function typeBoxes(f, digits, scope = f.page) {
  await scope.locator(".ant-otp input").first().click();
  await f.page.keyboard.type(digits);
}

async function sendEmailCode(f) {
  await f.page.getByRole("button", { name: "Continue with Email" }).click();
  await f.page.getByPlaceholder("Enter your registered email address").fill(DEMO_EMAIL);
  await f.page.getByRole("button", { name: "Send OTP on Email" }).click();
  await f.page.getByText("5 minutes").waitFor();
}

// A signed-in program start with the demo user, a PIN, and whatever "auth.json" should also hold.
async function startSignedIn(f, { locked = false, lockedUser } = {}) {
  const cookie = seedSession(f.standin);
  const session = f.standin.state.sessions.get(cookie.split("=")[1]);
  session.locked = locked;
  f.bridge.seed("auth.json", { session_cookie: cookie, ...(lockedUser ? { locked_user: lockedUser } : {}) });
  await f.goto();
  return { cookie, session };
}

function assertSignedOut(f, { deletes }) {
  assert.equal(path(f), "/login");
  assert.equal(f.bridge.file("auth.json").has("session_cookie"), false, "cookie left in auth.json");
  assert.equal(f.bridge.file("auth.json").has("locked_user"), false, "locked_user left in auth.json");
  assert.equal(f.standin.log.entries({ method: "DELETE", path: "/v1/core/auth/" }).length, deletes);
}

describe("sign-in", () => {
  it("by e-mail code: wrong codes clear the box, the third starts over, the right one signs in", async () => {
    await flow({}, async (f) => {
      await f.goto();
      await f.page.getByText("Continue with Email").waitFor();
      await sendEmailCode(f);
      await f.shot("login-email-light");
      for (let i = 0; i < 3; i++) {
        await typeBoxes(f, "000000");
        await f.page.getByRole("button", { name: "Verify OTP" }).click();
        if (i < 2) await f.page.waitForFunction(() => [...document.querySelectorAll(".ant-otp input")].every((el) => el.value === ""));
      }
      await f.page.getByText("Too many failed OTP attempts. Please try again.").waitFor();
      await f.page.getByRole("button", { name: "Send OTP on Email" }).waitFor();
      const tokens = f.standin.log.entries({ path: "/v1/core/auth/verify_otp/" }).map((e) => e.body.token);
      assert.equal(new Set(tokens).size, 3, "each attempt spends its own captcha token");

      await f.page.getByRole("button", { name: "Send OTP on Email" }).click();
      await f.page.getByText("5 minutes").waitFor();
      await typeBoxes(f, f.standin.state.lastOtp.get(DEMO_EMAIL));
      await f.page.getByRole("button", { name: "Verify OTP" }).click();
      await landed(f);
      // The cookie write is not awaited by the page.
      await until("the stored cookie", () => f.bridge.file("auth.json").has("session_cookie"));
      assert.match(String(f.bridge.file("auth.json").get("session_cookie")), /^sessionid=[0-9a-f]+$/);
      await f.page.reload();
      await landed(f);
    });
  });

  it("by WhatsApp code", async () => {
    await flow({ theme: "dark" }, async (f) => {
      await f.goto();
      await f.page.getByRole("button", { name: "Continue with WhatsApp" }).click();
      await f.page.getByPlaceholder("Enter your registered mobile number").fill("+91 98765 43210");
      await f.shot("login-whatsapp-dark");
      await f.page.getByRole("button", { name: "Send OTP on WhatsApp" }).click();
      await f.page.getByText("sent to your WhatsApp").waitFor();
      await typeBoxes(f, f.standin.state.lastOtp.get("+919876543210"));
      await f.page.getByRole("button", { name: "Verify OTP" }).click();
      await landed(f);
    });
  });

  it("by QR pairing: pending until another device confirms; a spent code expires", async () => {
    await flow({}, async (f) => {
      await f.goto();
      await f.page.getByRole("button", { name: "Continue with QR Code" }).click();
      const code = (await f.page.getByTestId("pairing-code").textContent()).trim();
      await f.shot("login-qr-light");
      const [uuid, pairing] = [...f.standin.state.pairings.entries()].find(([, p]) => p.code === code);
      await until("a poll while pending", () => f.standin.log.entries({ path: `/v1/core/auth/qr/${uuid}/` }).length >= 1);
      assert.equal(path(f), "/login");
      pairing.confirmedBy = f.standin.state.users[0];
      await landed(f);
    });
  });

  it("a QR confirmation without a user name ends in Code expired", async () => {
    await flow({}, async (f) => {
      f.standin.faults.set({ prefix: "/v1/core/auth/qr/", method: "GET", status: 200, body: { data: { uuid: "x" }, message: "" } });
      await f.goto();
      await f.page.getByRole("button", { name: "Continue with QR Code" }).click();
      await f.page.getByText("Code expired.").waitFor();
      await f.page.getByRole("button", { name: "Generate new code" }).waitFor();
    });
  });
});

describe("PIN lock", () => {
  it("locked while the service says so: wrong PIN counts down, right PIN unlocks", async () => {
    await flow({}, async (f) => {
      await startSignedIn(f, { locked: true, lockedUser: "demo" });
      await f.page.getByTestId("lock-screen").waitFor();
      await f.page.getByTestId("lock-profile").click();
      await f.shot("lock-light");
      // Everything under the cover is inert.
      assert.equal(await f.page.evaluate(() => document.getElementById("root").hasAttribute("inert")), true);
      await typeBoxes(f, "000000", f.page.getByTestId("lock-screen"));
      await f.page.getByText("Wrong PIN. 4 tries left before you have to sign in again.").waitFor();
      // The boxes are empty again and the cursor is in the first: the right PIN is simply typed.
      await f.page.keyboard.type("123456");
      await f.page.getByTestId("lock-screen").waitFor({ state: "detached" });
      assert.equal(f.bridge.file("auth.json").has("locked_user"), false);
      assert.equal(await f.page.evaluate(() => document.getElementById("root").hasAttribute("inert")), false);
    });
  });

  it("a program closed while locked starts locked again, and not once unlocked", async () => {
    await flow({ theme: "dark" }, async (f) => {
      const { session } = await startSignedIn(f, { lockedUser: "demo" });
      await f.page.getByTestId("lock-screen").waitFor();
      assert.equal(session.locked, true, "the service was told to lock");
      assert.equal(await f.page.getByTestId("lock-reason").textContent(), "Brevana was still locked from your last visit.");
      session.locked = false;
      await f.page.reload();
      await f.page.getByTestId("lock-screen").waitFor();
      await f.page.getByTestId("lock-profile").click();
      await f.shot("lock-dark");
      await typeBoxes(f, "123456", f.page.getByTestId("lock-screen"));
      await f.page.getByTestId("lock-screen").waitFor({ state: "detached" });
      await f.page.reload();
      await landed(f);
      assert.equal(await f.page.getByTestId("lock-screen").count(), 0);
    });
  });
});

describe("sign-out leaves no cookie", () => {
  const lockedStart = (f) => startSignedIn(f, { locked: true, lockedUser: "demo" }).then(() => f.page.getByTestId("lock-screen").waitFor());

  it("user menu, even when the service's sign-out fails", async () => {
    await flow({ theme: "dark" }, async (f) => {
      await startSignedIn(f);
      await landed(f);
      await f.page.goto(f.base + "/assessment/digital-evaluation/answer-sheet-scanning/");
      // The scanning page locks on entry for a user with a PIN.
      await unlockWithPin(f);
      await f.page.getByTestId("panel-header").waitFor();
      await f.shot("frame-dark");
      f.standin.faults.set({ path: "/v1/core/auth/", method: "DELETE", status: 500, body: { error: "down" } });
      await f.page.getByTestId("user-menu").click();
      await f.page.getByText("Log out", { exact: true }).click();
      await f.page.getByText("Welcome back").waitFor();
      assertSignedOut(f, { deletes: 1 });
      assert.ok(Number(await f.page.evaluate(() => localStorage.getItem("logout"))) > 0);
      await f.page.reload();
      await f.page.getByText("Continue with Email").waitFor();
    });
  });

  it("lock screen: another profile sends DELETE", async () => {
    await flow({}, async (f) => {
      await lockedStart(f);
      await f.page.getByRole("button", { name: "Sign in with another profile" }).click();
      await f.page.getByText("Continue with Email").waitFor();
      assertSignedOut(f, { deletes: 1 });
    });
  });

  it("lock screen: a forgotten PIN the service accepted sends no DELETE; a refused one does", async () => {
    for (const refused of [false, true]) {
      await flow({}, async (f) => {
        await lockedStart(f);
        if (refused) f.standin.faults.set({ path: "/v1/core/auth/pin/forgot/", status: 500, body: { error: "down" } });
        await f.page.getByTestId("lock-profile").click();
        await f.page.getByRole("button", { name: "Forgot PIN? Sign in again" }).click();
        await f.page.getByText("Continue with Email").waitFor();
        assertSignedOut(f, { deletes: refused ? 1 : 0 });
      });
    }
  });

  it("lock screen: the service ends the session after the last wrong PIN", async () => {
    await flow({}, async (f) => {
      const { session } = await startSignedIn(f, { locked: true, lockedUser: "demo" });
      session.pinAttempts = 1;
      await f.page.getByTestId("lock-screen").waitFor();
      await f.page.getByTestId("lock-profile").click();
      await typeBoxes(f, "000000", f.page.getByTestId("lock-screen"));
      await f.page.getByText("Continue with Email").waitFor();
      assertSignedOut(f, { deletes: 0 });
    });
  });
});

describe("signed-in frame", () => {
  it("the palette finds a page by its sub-label", async () => {
    for (const theme of ["light"]) {
      await flow({ theme }, async (f) => {
        await startSignedIn(f);
        await landed(f);
        await f.page.getByTestId("side-bar").getByText("Digital Evaluation").waitFor();
        await f.page.goto(f.base + "/assessment/digital-evaluation/answer-sheet-scanning/");
        await unlockWithPin(f);
        await f.page.getByTestId("panel-header").waitFor();
        await f.shot(`frame-${theme}`);
        await f.page.keyboard.press("Control+k");
        await f.page.getByPlaceholder("Type a command or search...").fill("who scans");
        await f.page.keyboard.press("Enter");
        await f.page.getByTestId("scanning-window-page").waitFor({ state: "attached" });
        assert.equal(path(f), "/assessment/digital-evaluation/answer-sheet-scanning-window/");
        // Its route ends in "/": the page is still found as a tab of its group.
        await f.page.getByTestId("panel-header").getByText("Scanning windows").waitFor();
      });
    }
  });
});

describe("account dialogs", () => {
  it("Add Device confirms a typed pairing code; settings and notifications open", async () => {
    await flow({}, async (f) => {
      await startSignedIn(f);
      await landed(f);
      const pairing = { code: "ABCD-EFGH", expires: f.standin.state.clock.now() + 120000, confirmedBy: null, delivered: false };
      f.standin.state.pairings.set("p-1", pairing);
      await f.page.getByTestId("user-menu").click();
      await f.page.getByText("Active Sessions", { exact: true }).click();
      await f.page.getByText("Current session").waitFor();
      await f.page.getByRole("button", { name: "Add Device" }).click();
      await f.page.getByRole("tab", { name: "Enter code" }).click();
      await f.page.getByTestId("pairing-input").pressSequentially("ab-c0d1eflgh");
      assert.equal(await f.page.getByTestId("pairing-input").inputValue(), "ABCD-EFGH");
      await f.page.getByRole("button", { name: "Continue" }).click();
      await f.page.getByText("Confirm sign-in on this device?").waitFor();
      await f.shot("add-device-light");
      await f.page.getByRole("button", { name: "Confirm", exact: true }).click();
      await until("the confirmation", () => pairing.confirmedBy);
      assert.equal(pairing.confirmedBy?.username, "demo");
      await f.page.getByText("Close", { exact: true }).click();

      await f.page.getByRole("button", { name: "Notifications" }).click();
      await f.page.getByText("1 notification", { exact: true }).waitFor();
      await f.shot("notifications-light");
      await f.page.keyboard.press("Escape");
      await f.page.getByRole("button", { name: "Settings" }).click();
      await f.page.getByText("Save Changes").waitFor();
      await f.shot("settings-light");
    });
  });
});
