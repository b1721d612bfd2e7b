import { create } from "zustand";
import type { Module } from "@/service/records";

// The panel map of the signed-in frame, keyed by route.
export type PanelMap = Record<string, unknown>;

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
