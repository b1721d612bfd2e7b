// Widget theme of each page theme: colour algorithm, font, table headers.
import { theme as antdTheme, type ThemeConfig } from "antd";

export function widgetTheme(theme: "light" | "dark"): ThemeConfig {
  const dark = theme === "dark";
  return {
    algorithm: dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm,
    token: { fontFamily: '"Poppins", system-ui, sans-serif', colorPrimary: "#16356d" },
    components: {
      Table: dark
        ? { headerBg: "#1d1d1d", headerColor: "#ffffff", borderColor: "#333333", headerSplitColor: "#333333" }
        : { headerBg: "#f1f1f1", headerColor: "#222222", borderColor: "#d9d9d9", headerSplitColor: "#d9d9d9" },
    },
  };
}
