// The frame's queries: the user's modules and the selected module's panels.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { currentUserQuery } from "@/service/auth";
import { panelsQuery as panelsCall } from "@/service/frame";
import { CurrentUserSchema } from "@/service/records";
import { buildPanelMap, type Panel } from "@/rules/panels";
import { useAuthStore } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";

const FRESH_MS = 300000;
const EVERY_MS = 600000;

export function panelsQuery(uid: string) {
  return {
    ...panelsCall<Panel>(uid),
    staleTime: FRESH_MS,
    refetchOnWindowFocus: true,
    refetchInterval: EVERY_MS,
  };
}

// Keeps AuthState's modules and the module store's panel map in step with the service; a failed
// refresh keeps the last state.
export function useModulesAndPanels(): Panel[] {
  const modules = useAuthStore((s) => s.data?.modules);
  const selected = useModuleStore((s) => s.selectedModule);
  const refresh = useQuery({
    ...currentUserQuery(),
    staleTime: FRESH_MS,
    refetchOnWindowFocus: true,
    refetchInterval: EVERY_MS,
  });
  useEffect(() => {
    const parsed = CurrentUserSchema.safeParse(refresh.data);
    if (!parsed.success) return;
    if (JSON.stringify(parsed.data.modules) !== JSON.stringify(modules ?? [])) useAuthStore.getState().patchUser({ modules: parsed.data.modules });
  }, [refresh.data, modules]);

  const panels = useQuery({ ...panelsQuery(selected?.uuid ?? ""), enabled: !!selected });
  const tree = Array.isArray(panels.data) ? panels.data : null;
  useEffect(() => {
    if (tree) useModuleStore.getState().setPanels(buildPanelMap(tree));
  }, [tree]);
  return tree ?? [];
}

export function usePrefetchPanels() {
  const client = useQueryClient();
  return (uid: string) => void client.prefetchQuery(panelsQuery(uid));
}
