import { create } from "zustand";
import type { PanelMap } from "@/rules/panels";
import type { Module } from "@/service/records";

export type { PanelMap };

export interface ModuleState {
  selectedModule: Module | null;
  panels: PanelMap | null;
  setSelectedModule(module: Module | null): void;
  setPanels(panels: PanelMap | null): void;
}

export const useModuleStore = create<ModuleState>()((set) => ({
  selectedModule: null,
  panels: null,
  setSelectedModule: (selectedModule) => set((s) => (s.selectedModule?.uuid === selectedModule?.uuid ? s : { selectedModule })),
  setPanels: (panels) => set({ panels }),
}));
