// Widget theme of each page theme: colour algorithm, font, table headers.
import { theme as antdTheme, type ThemeConfig } from "antd";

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
    },
  };
}
