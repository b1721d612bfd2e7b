// Everything after the splash: the routes, their screens and the widget library under them. A file
// of its own, read once start-up is done, so the splash paints from the small first file.
import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { useState } from "react";
import { useAuthStore } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";
import { queryClient } from "./queryClient";
import { makeRouter } from "./router";

export function Pages() {
  const [router] = useState(() => makeRouter({ queryClient, auth: useAuthStore, modules: useModuleStore }));
  return (
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>
  );
}
