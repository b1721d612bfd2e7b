// Whether the side bar is folded (wide windows). A page that wants the room folds it while it is
// shown and gives the user's own choice back when it is left.
import { create } from "zustand";

interface SideBarState {
  folded: boolean;
  setFolded(folded: boolean): void;
  toggle(): void;
}

export const useSideBarStore = create<SideBarState>((set) => ({
  folded: false,
  setFolded: (folded) => set({ folded }),
  toggle: () => set((s) => ({ folded: !s.folded })),
}));

// Folds the side bar now; the returned call restores the state it had before.
export function foldWhileShown(): () => void {
  const before = useSideBarStore.getState().folded;
  useSideBarStore.getState().setFolded(true);
  return () => useSideBarStore.getState().setFolded(before);
}
