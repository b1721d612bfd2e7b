import { create } from "zustand";
import type { CurrentUser } from "@/service/records";

export interface AuthState {
  isAuthenticated: boolean;
  data: CurrentUser | null;
  setData(isAuthenticated: boolean, data: CurrentUser | null): void;
  // Changes the interface makes to its own copy of the user (lock, unlock, PIN set, modules).
  patchUser(change: Partial<CurrentUser>): void;
}

export const useAuthStore = create<AuthState>()((set) => ({
  isAuthenticated: false,
  data: null,
  setData: (isAuthenticated, data) => set({ isAuthenticated, data: isAuthenticated ? data : null }),
  patchUser: (change) => set((s) => (s.data ? { data: { ...s.data, ...change } } : s)),
}));
