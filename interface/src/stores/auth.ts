import { create } from "zustand";
import type { CurrentUser } from "@/service/records";

export interface AuthState {
  isAuthenticated: boolean;
  data: CurrentUser | null;
  setData(isAuthenticated: boolean, data: CurrentUser | null): void;
}

export const useAuthStore = create<AuthState>()((set) => ({
  isAuthenticated: false,
  data: null,
  setData: (isAuthenticated, data) => set({ isAuthenticated, data: isAuthenticated ? data : null }),
}));
