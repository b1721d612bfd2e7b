import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "@/app/App";
import "@/ui/global.css";

const root = document.getElementById("root");
if (!root) throw new Error("Root element not found");

// The program opens its start page by name; the routes begin at "/".
if (location.pathname === "/index.html") history.replaceState(history.state, "", `/${location.search}${location.hash}`);

createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
