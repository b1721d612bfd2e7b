// The signed-in frame's side bar: its fold button, the scanning page's fold, the narrow sheet.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { flow, seedSession, shutdown, unlockWithPin } from "./harness.mjs";

after(shutdown);

const POLICY_PAGE = "/assessment/digital-evaluation/answer-sheet-format-policy/";
const SCANNING = "/assessment/digital-evaluation/answer-sheet-scanning/";

const go = (f, to) =>
  f.page.evaluate((to) => {
    window.history.pushState({}, "", to);
    window.dispatchEvent(new window.PopStateEvent("popstate"));
  }, to);

describe("side bar", () => {
  it("folds by its own button, folds while the scanning page shows and comes back as it was", async () => {
    for (const theme of ["light", "dark"]) {
      await flow({ theme }, async (f) => {
        f.bridge.seed("auth.json", { session_cookie: seedSession(f.standin) });
        await f.goto(POLICY_PAGE);
        const side = f.page.locator("aside.frame-side");
        const width = async () => Math.round((await side.boundingBox()).width);
        const fold = f.page.getByTestId("side-bar").getByRole("button", { name: "Fold side bar" });
        await fold.waitFor();
        await f.page.getByText("Demo answer sheet").waitFor();
        await f.shot(`frame-${theme}`);
        assert.equal(await width(), 288);
        await go(f, SCANNING);
        await f.page.getByTestId("scanning-page").waitFor({ state: "attached" });
        await f.page.waitForFunction(() => document.querySelector("aside.frame-side").getBoundingClientRect().width === 48);
        // The scanning page locks on entry for a user with a PIN, over the whole frame.
        await unlockWithPin(f);
        await go(f, POLICY_PAGE);
        await f.page.waitForFunction(() => document.querySelector("aside.frame-side").getBoundingClientRect().width === 288);
        await fold.click();
        await f.page.waitForFunction(() => document.querySelector("aside.frame-side").getBoundingClientRect().width === 48);
        await f.shot(`frame-folded-${theme}`);
      });
    }
  });

  it("on a narrow window closes its sheet after a navigation by the logo or the palette", async () => {
    await flow({ viewport: { width: 600, height: 800 } }, async (f) => {
      f.bridge.seed("auth.json", { session_cookie: seedSession(f.standin) });
      await f.goto(POLICY_PAGE);
      const sheet = f.page.locator(".ant-drawer-open").getByTestId("side-bar");
      await f.page.getByRole("button", { name: "Open side bar" }).click();
      await sheet.waitFor();
      await sheet.getByRole("link").first().click();
      await sheet.waitFor({ state: "hidden" });
      await f.page.getByRole("button", { name: "Open side bar" }).click();
      await sheet.getByRole("button", { name: "Search" }).click();
      await f.page.getByPlaceholder("Type a command or search...").fill("Scanning windows");
      await f.page.keyboard.press("Enter");
      await f.page.waitForURL(/answer-sheet-scanning-window/);
      await sheet.waitFor({ state: "hidden" });
    });
  });
});
