// The console navigation: which view of the scanning page shows, and for which copy. The route's
// key `stem` holds an item name, only ever to look up a copy in the engine's list; it never
// builds a path.
import { useNavigate, useSearch } from "@tanstack/react-router";
import { createContext, useContext } from "react";
import type { ScanningSearch } from "@/rules/search";

export type ConsoleView = "console" | "issues" | "duplicate" | "history";

export interface ConsoleNav {
  view: ConsoleView;
  itemName: string | undefined;
  go(view: ConsoleView, itemName?: string): void;
}

export const ConsoleNavContext = createContext<ConsoleNav | null>(null);

export function useConsoleNav(): ConsoleNav {
  const nav = useContext(ConsoleNavContext);
  if (!nav) throw new Error("useConsoleNav must be used inside the scanning console");
  return nav;
}

export function useRouteNav(hasExamSession: boolean): ConsoleNav {
  const search = useSearch({ strict: false }) as ScanningSearch;
  const navigate = useNavigate();
  const view: ConsoleView = hasExamSession ? (search.view ?? "console") : "console";
  return {
    view,
    itemName: search.stem,
    go: (next, itemName) =>
      void navigate({
        to: ".",
        search: { view: next === "console" ? undefined : next, stem: itemName },
        replace: false,
      }),
  };
}
