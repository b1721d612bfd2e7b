// Everything after the splash: the routes, their screens and the widget library under them. A file
// of its own, read once start-up is done, so the splash paints from the small first file.
import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { useState } from "react";
import { createQueryClient } from "@/service";
import { useAuthStore } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";
import { makeRouter } from "./router";

const queryClient = createQueryClient();

export function Pages() {
  const [router] = useState(() => makeRouter({ queryClient, auth: useAuthStore, modules: useModuleStore }));
  return (
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>
  );
}
