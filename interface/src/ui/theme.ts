// Widget theme of each page theme: colour algorithm, font, table headers.
import { theme as antdTheme, type ThemeConfig } from "antd";

// The brand blue as text or a thin outline on the dark theme's near-black reads at about 1.4:1;
// this lighter blue reads at about 9:1. Fills keep the brand blue under white text.
const DARK_PRIMARY_TEXT = { colorPrimary: "#8fb4ff", colorPrimaryHover: "#b3ccff", colorPrimaryActive: "#6f9cf5" };

export function widgetTheme(theme: "light" | "dark"): ThemeConfig {
  const dark = theme === "dark";
  return {
    algorithm: dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm,
    token: { fontFamily: '"Poppins", system-ui, sans-serif', colorPrimary: "#16356d" },
    components: {
      // The brand blue is too dark to read on the dark theme's surfaces.
      Menu: dark ? { itemSelectedBg: "#16356d", itemSelectedColor: "#ffffff" } : { itemSelectedBg: "#e3e9f4", itemSelectedColor: "#16356d" },
      Table: dark
        ? { headerBg: "#1d1d1d", headerColor: "#ffffff", borderColor: "#333333", headerSplitColor: "#333333" }
        : { headerBg: "#f1f1f1", headerColor: "#222222", borderColor: "#d9d9d9", headerSplitColor: "#d9d9d9" },
      // Components that show the primary colour as text on the page's ground: the chosen option of
      // a button group, the current page of a pager.
      Radio: dark ? DARK_PRIMARY_TEXT : {},
      Pagination: dark ? { ...DARK_PRIMARY_TEXT, itemActiveColor: DARK_PRIMARY_TEXT.colorPrimary } : {},
    },
  };
}
