// Product analytics behind a small adapter. Calls made before the client has loaded are queued and
// replayed in order. Users are known by their uuid; every input and text is masked in recordings;
// console output is not recorded; the recorder is bundled (nothing is fetched at run time).
import { analytics as settings } from "./settings";

export interface AnalyticsClient {
  capture(event: string, properties?: Record<string, unknown>): void;
  identify(id: string, properties?: Record<string, unknown>): void;
  reset(): void;
  register(properties: Record<string, unknown>): void;
  startSessionRecording(): void;
  stopSessionRecording(): void;
}

type Call = (client: AnalyticsClient) => void;

let client: AnalyticsClient | null = null;
let queue: Call[] = [];
let loading: Promise<void> | null = null;

function run(call: Call): void {
  if (client) call(client);
  else if (settings.enabled || loading) queue.push(call);
}

// Installs a client (the real one at start-up, or a recording double in tests) and replays the queue.
export function useClient(c: AnalyticsClient): void {
  client = c;
  const pending = queue;
  queue = [];
  for (const call of pending) call(c);
}

export function startAnalytics(appVersion: string | null): Promise<void> {
  if (!settings.enabled) return Promise.resolve();
  loading ??= (async () => {
    const [{ default: posthog }] = await Promise.all([import("posthog-js"), import("posthog-js/dist/recorder")]);
    posthog.init(settings.token, {
      api_host: settings.host,
      persistence: "sessionStorage",
      capture_exceptions: true,
      enable_recording_console_log: false,
      disable_external_dependency_loading: true,
      enable_heatmaps: true,
      debug: false,
      session_recording: { maskAllInputs: true, maskTextSelector: "*" },
    });
    posthog.register({ platform: "desktop", app_version: appVersion });
    useClient({
      capture: (e, p) => void posthog.capture(e, p),
      identify: (id, p) => posthog.identify(id, p),
      reset: () => posthog.reset(),
      register: (p) => posthog.register(p),
      startSessionRecording: () => posthog.startSessionRecording(),
      stopSessionRecording: () => posthog.stopSessionRecording(),
    });
  })().catch((e: unknown) => {
    queue = [];
    console.error("[analytics] failed to start:", e);
  });
  return loading;
}

export type SignInMethod = "email_otp" | "whatsapp_otp" | "qr";

export const track = {
  signedIn(user: { uuid: string; username?: string | null }, method: SignInMethod): void {
    run((c) => {
      c.identify(user.uuid);
      c.capture("user_logged_in", { method, platform: "desktop" });
    });
  },
  identify(user: { uuid: string }): void {
    run((c) => c.identify(user.uuid));
  },
  signedOut(): void {
    run((c) => {
      c.capture("user_logged_out");
      c.reset();
    });
  },
  reset(): void {
    run((c) => c.reset());
  },
};
