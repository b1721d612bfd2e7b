// Widgets rendered for a test: without motion, so no animation timer outlives the test, and with the
// widget library's styles kept out of the document, whose style sheets jsdom would parse and match
// on every render (most of a widget test's time).
import "./dom";
import { StyleProvider } from "@ant-design/cssinjs";
import { render as renderDom, type RenderOptions } from "@testing-library/react";
import { ConfigProvider } from "antd";
import type { ReactNode } from "react";

function Still({ children }: { children: ReactNode }) {
  return (
    <StyleProvider mock="server">
      <ConfigProvider theme={{ token: { motion: false } }}>{children}</ConfigProvider>
    </StyleProvider>
  );
}

export function render(ui: ReactNode, options?: Omit<RenderOptions, "wrapper">) {
  return renderDom(ui, { ...options, wrapper: Still });
}
