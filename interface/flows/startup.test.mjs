// Start-up in the browser: with and without a stored session, the update path, the not-found page.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { flow, seedSession, shutdown } from "./harness.mjs";

after(shutdown);

describe("start-up", () => {
  it("without a session: splash, then the sign-in page", async () => {
    for (const theme of ["light", "dark"]) {
      await flow({ theme }, async (f) => {
        await f.goto();
        await f.page.getByText("Checking for updates").waitFor();
        await f.page.getByText("Restoring session").waitFor();
        await f.shot(`splash-${theme}`);
        await f.page.getByText("Welcome back").waitFor();
        assert.equal(new URL(f.page.url()).pathname, "/login");
        assert.equal(await f.page.evaluate(() => document.documentElement.className), theme);
        await f.shot(`login-${theme}`);
        const asked = f.standin.log.entries({ path: "/v1/core/auth/" });
        assert.equal(asked.length, 1);
        assert.equal(asked[0].headers.cookie, undefined);
      });
    }
  });

  it("with a stored session: the first module's pages, the cookie and User-Agent sent", async () => {
    await flow({}, async (f) => {
      const cookie = seedSession(f.standin);
      f.bridge.seed("auth.json", { session_cookie: cookie });
      await f.goto();
      await f.page.getByTestId("assessment-index").waitFor({ state: "attached" });
      assert.equal(new URL(f.page.url()).pathname, "/assessment");
      const [asked] = f.standin.log.entries({ path: "/v1/core/auth/" });
      assert.equal(asked.headers.cookie, cookie);
      assert.equal(asked.headers["user-agent"], "Brevana Desktop/0.1.9 (linux 12; x86_64)");
      // A reload is a restart: the session is restored again, no sign-in page.
      await f.page.reload();
      await f.page.getByTestId("assessment-index").waitFor({ state: "attached" });
    });
  });

  it("lands on a first page that says where to go, and goes there", async () => {
    const sizes = [
      { width: 1280, height: 800 },
      { width: 1920, height: 1080 },
    ];
    for (const theme of ["light", "dark"]) {
      await flow({ theme }, async (f) => {
        f.bridge.seed("auth.json", { session_cookie: seedSession(f.standin) });
        await f.goto();
        const start = f.page.getByTestId("assessment-index");
        await start.getByText("Signed in as Demo Examiner.", { exact: false }).waitFor();
        const pages = start.getByRole("navigation", { name: "Pages" }).getByRole("link");
        await pages.first().waitFor();
        assert.deepEqual(await pages.allInnerTexts(), ["Scanning\nScan answer sheets", "Scanning windows\nWho scans what, when", "Format policies\nTemplates and masking"]);
        for (const size of sizes) {
          await f.page.setViewportSize(size);
          await f.shot(`start-${size.width}-${theme}`);
        }
        await pages.first().click();
        await f.page.waitForURL((u) => u.pathname.startsWith("/assessment/digital-evaluation/answer-sheet-scanning"));
      });
    }
  });

  it("downloads an update with progress and restarts", async () => {
    await flow({}, async (f) => {
      const update = {
        version: "0.2.0",
        events: [
          { event: "Started", data: { contentLength: 1000 }, expect: "Downloading v0.2.0…" },
          { event: "Progress", data: { chunkLength: 500 }, expect: "Downloading v0.2.0 — 50%" },
          { event: "Progress", data: { chunkLength: 500 }, expect: "Downloading v0.2.0 — 100%" },
          { event: "Finished", expect: "Installing v0.2.0…" },
        ],
      };
      f.bridge.update = update;
      await f.goto();
      const deadline = Date.now() + 30000;
      while (f.bridge.relaunches === 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
      assert.deepEqual(update.shown, update.events.map((e) => e.expect));
      assert.equal(f.bridge.relaunches, 1);
    });
  });

  it("an update feed that cannot be reached: the splash says so and the user can go on", async () => {
    for (const theme of ["light", "dark"]) {
      await flow({ theme, clock: true }, async (f) => {
        f.bridge.update = "unreachable";
        await f.goto();
        await f.page.getByText("Checking for updates").waitFor();
        await f.page.clock.runFor(3000);
        await f.page.getByText("The update server has not answered yet.", { exact: false }).waitFor();
        await f.shot(`splash-waiting-${theme}`);
        await f.page.getByRole("button", { name: "Skip update check" }).click();
        // Start-up goes on: the next steps may pass quicker than any look at them, so the check is
        // that the update check's step has gone.
        await f.page.getByTestId("splash-status").getByText("Checking for updates").waitFor({ state: "detached" });
        // The rest of start-up waits on the stand-in's reply as well as on the clock.
        const welcome = f.page.getByText("Welcome back");
        for (let i = 0; i < 40 && !(await welcome.isVisible()); i++) await f.page.clock.runFor(500);
        await welcome.waitFor();
      });
    }
  });

  it("a service that never answers: the sign-in page after the time limit", async () => {
    await flow({ clock: true }, async (f) => {
      f.standin.faults.set({ path: "/v1/core/auth/", hang: true });
      await f.goto();
      await f.page.getByText("Connecting to server").waitFor();
      await f.page.clock.runFor(20000);
      await f.page.getByText("Welcome back").waitFor();
    });
  });
});

describe("not-found page", () => {
  it("signed out: Go to Login", async () => {
    await flow({}, async (f) => {
      await f.goto("/no/such/page");
      await f.page.getByText("Seems like you are lost").waitFor();
      await f.shot("not-found-light");
      await f.page.getByRole("button", { name: "Go to Login" }).click();
      await f.page.getByText("Welcome back").waitFor();
    });
  });

  it("signed in without modules: Logout, not a redirect loop", async () => {
    await flow({ theme: "dark" }, async (f) => {
      f.standin.state.users[0].modules = [];
      const cookie = seedSession(f.standin);
      f.bridge.seed("auth.json", { session_cookie: cookie, locked_user: "someone" });
      await f.goto("/home");
      await f.page.getByText("Looks like you do not have access to any desktop panels yet.").waitFor();
      await f.shot("not-found-dark");
      await f.page.getByRole("button", { name: "Logout" }).click();
      await f.page.getByText("Welcome back").waitFor();
      assert.equal(f.standin.log.entries({ method: "DELETE", path: "/v1/core/auth/" }).length, 1);
      assert.equal(f.bridge.file("auth.json").has("session_cookie"), false);
      assert.equal(f.bridge.file("auth.json").has("locked_user"), false);
    });
  });
});

describe("offline", () => {
  it("replaces pages with the offline page, except the scanning pages", async () => {
    await flow({}, async (f) => {
      f.bridge.seed("auth.json", { session_cookie: seedSession(f.standin) });
      await f.goto("/assessment/digital-evaluation/answer-sheet-format-policy/");
      await f.page.getByTestId("format-policy-page").waitFor({ state: "attached" });
      // Offline means the service does not answer; the web view's own event only makes the page ask.
      f.bridge.offline = true;
      await f.context.setOffline(true);
      await f.page.getByText("No internet connection").waitFor();
      await f.page.evaluate(() => window.history.pushState({}, "", "/assessment/digital-evaluation/answer-sheet-scanning/?view=console"));
      await f.page.evaluate(() => window.dispatchEvent(new window.PopStateEvent("popstate")));
      await f.page.getByTestId("scanning-page").waitFor({ state: "attached" });
      f.bridge.offline = false;
      await f.context.setOffline(false);
    });
  });
});
