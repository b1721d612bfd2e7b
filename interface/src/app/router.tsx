// The route table and its guards. Guards read the stores through the router context and decide
// with the plain rules of @/rules/guards.
import type { QueryClient } from "@tanstack/react-query";
import {
  createRootRouteWithContext,
  createRoute,
  createRouter,
  notFound,
  redirect,
  type RouterHistory,
} from "@tanstack/react-router";
import { authDecision, indexTarget } from "@/rules/guards";
import { recordPageSearch, scanningSearch } from "@/rules/search";
import { AssessmentIndex, FormatPolicyPage, ScanningWindowPage } from "@/screens/assessment/pages";
import { ScanningPage } from "@/screens/scanning/ScanningPage";
import { HomePage } from "@/screens/home/HomePage";
import { Frame } from "@/screens/frame/Frame";
import { LoginPage } from "@/screens/login/LoginPage";
import { SignInFrame } from "@/screens/login/SignInFrame";
import { NotFound } from "@/screens/notFound/NotFound";
import { useAuthStore, type AuthState } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";
import { RootView } from "./RootView";

export interface RouterContext {
  queryClient: QueryClient;
  auth: typeof useAuthStore;
  modules: typeof useModuleStore;
}

const rootRoute = createRootRouteWithContext<RouterContext>()({
  component: RootView,
  notFoundComponent: NotFound,
});

const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  beforeLoad: ({ context }) => {
    throw redirect({ to: indexTarget(context.auth.getState()), replace: true });
  },
});

const authLayout = createRoute({
  getParentRoute: () => rootRoute,
  id: "_auth",
  component: Frame,
  beforeLoad: ({ context, location }) => {
    const auth = context.auth.getState();
    const decision = authDecision(auth, location.pathname);
    switch (decision.kind) {
      case "login":
        throw redirect({ to: "/login", replace: true });
      case "not-found":
        throw notFound();
      case "redirect":
        context.modules.getState().setSelectedModule(decision.module);
        throw redirect({ to: decision.to, replace: true });
      case "stay":
        context.modules.getState().setSelectedModule(decision.module);
        return { user: auth as Pick<AuthState, "isAuthenticated" | "data"> };
    }
  },
});

const noAuthLayout = createRoute({
  getParentRoute: () => rootRoute,
  id: "_noauth",
  component: SignInFrame,
  beforeLoad: ({ context }) => {
    if (context.auth.getState().isAuthenticated) throw redirect({ to: "/home", replace: true });
  },
});

const loginRoute = createRoute({ getParentRoute: () => noAuthLayout, path: "/login", component: LoginPage });
const homeRoute = createRoute({ getParentRoute: () => authLayout, path: "/home", component: HomePage });
const assessmentRoute = createRoute({ getParentRoute: () => authLayout, path: "/assessment/", component: AssessmentIndex });
const formatPolicyRoute = createRoute({
  getParentRoute: () => authLayout,
  path: "/assessment/digital-evaluation/answer-sheet-format-policy/",
  validateSearch: recordPageSearch,
  component: FormatPolicyPage,
});
const scanningWindowRoute = createRoute({
  getParentRoute: () => authLayout,
  path: "/assessment/digital-evaluation/answer-sheet-scanning-window/",
  validateSearch: recordPageSearch,
  component: ScanningWindowPage,
});
const scanningRoute = createRoute({
  getParentRoute: () => authLayout,
  path: "/assessment/digital-evaluation/answer-sheet-scanning/",
  validateSearch: scanningSearch,
  component: ScanningPage,
});

export const routeTree = rootRoute.addChildren([
  indexRoute,
  authLayout.addChildren([homeRoute, assessmentRoute, formatPolicyRoute, scanningWindowRoute, scanningRoute]),
  noAuthLayout.addChildren([loginRoute]),
]);

export function makeRouter(context: RouterContext, history?: RouterHistory) {
  return createRouter({
    routeTree,
    context,
    history,
    notFoundMode: "root",
    defaultNotFoundComponent: NotFound,
    trailingSlash: "preserve",
  });
}

declare module "@tanstack/react-router" {
  interface Register {
    router: ReturnType<typeof makeRouter>;
  }
}
