// Widget theme of each page theme: colour algorithm, font, table headers.
import { theme as antdTheme, type ThemeConfig } from "antd";

// The brand blue as text or a thin outline on the dark theme's near-black reads at about 1.4:1;
// this lighter blue reads at about 9:1. Fills keep the brand blue under white text.
const DARK_PRIMARY_TEXT = { colorPrimary: "#8fb4ff", colorPrimaryHover: "#b3ccff", colorPrimaryActive: "#6f9cf5" };
// A chosen or switched-on widget filled with the brand blue is lost on that ground (about 1.6:1);
// filled with the lighter blue it stands out, and takes dark ink.
const DARK_INK = "#0b1b3a";
const DARK_PRIMARY_FILL = { ...DARK_PRIMARY_TEXT, colorTextLightSolid: DARK_INK };

export function widgetTheme(theme: "light" | "dark"): ThemeConfig {
  const dark = theme === "dark";
  return {
    algorithm: dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm,
    // Secondary text (captions, hints, help under fields) at the library's own strength reads about
    // 3.4:1 on white and 4.4:1 on the dark theme's raised surfaces; this strength reads 5.4:1 or
    // better on every surface of either theme.
    token: { fontFamily: '"Poppins", system-ui, sans-serif', colorPrimary: "#16356d", colorTextDescription: dark ? "rgba(255, 255, 255, 0.6)" : "rgba(0, 0, 0, 0.6)" },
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
      // Components that fill the chosen state with the primary colour: a status chip, a switch, the
      // chosen option of a segmented switch, a primary button (such as the chosen theme).
      // Status tags write their word in the palette's 7th shade on its 1st: green and gold read about
      // 3:1 that way on the light theme, red about 4.5:1 on the dark; a darker shade reads 4.5:1
      // or better.
      Tag: dark ? { ...DARK_PRIMARY_FILL, red7: "#ff7875" } : { green7: "#237804", gold7: "#874d00" },
      Switch: dark ? DARK_PRIMARY_TEXT : {},
      Segmented: dark ? { itemSelectedBg: DARK_PRIMARY_TEXT.colorPrimary, itemSelectedColor: DARK_INK } : {},
      Button: dark ? { ...DARK_PRIMARY_FILL, primaryColor: DARK_INK } : {},
    },
  };
}
