// The console navigation: which view of the scanning page shows, and for which copy. The route's
// `stem` only ever names a copy to look up in the engine's list; it never builds a path.
import { useNavigate, useSearch } from "@tanstack/react-router";
import { createContext, useContext } from "react";
import type { ScanningSearch } from "@/rules/search";

export type ConsoleView = "console" | "issues" | "duplicate" | "history";

export interface ConsoleNav {
  view: ConsoleView;
  stem: string | undefined;
  go(view: ConsoleView, stem?: string): void;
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
    stem: search.stem,
    go: (next, stem) =>
      void navigate({
        to: ".",
        search: { view: next === "console" ? undefined : next, stem },
        replace: false,
      }),
  };
}
