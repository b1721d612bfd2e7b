// What the signed-in frame asks for: a module's panels, help manuals, notifications, the user's
// settings and password.
import { QUIET, call, callKey, fetchData, type CallOptions } from "./client";


const panelsCall = (uid: string) => ({ method: "GET", path: "/v1/core/modules/{uid}/panels/", params: { uid } }) as const satisfies CallOptions;
export const panelsQuery = <Panel>(uid: string) => {
  const options = panelsCall(uid);
  return {
    queryKey: callKey(options),
    queryFn: ({ signal }: { signal: AbortSignal }) => fetchData<Panel[]>({ ...options, signal, meta: QUIET }),
  };
};

export const manualsQuery = <Manual>(panelUuid: string | undefined) => {
  const options = { method: "POST", path: "/v1/core/module_manual/by_panel/", body: { panel: panelUuid } } as const satisfies CallOptions;
  return {
    queryKey: callKey(options),
    queryFn: ({ signal }: { signal: AbortSignal }) => fetchData<Manual[]>({ ...options, signal, meta: QUIET }),
  };
};

const NOTIFICATIONS = "/v1/core/push_notifications/";
const notificationsCall = { method: "POST", path: `${NOTIFICATIONS}list/` } as const satisfies CallOptions;
export const notificationsKey = () => callKey(notificationsCall);
export const notificationsPage = <Page>(page: number, limit: number, signal: AbortSignal) =>
  fetchData<Page>({ ...notificationsCall, query: { page, limit }, signal, meta: QUIET });
// PUT marks a notification read, DELETE removes it.
export const changeNotification = (method: "PUT" | "DELETE", uuid: string) =>
  call({ method, path: `${NOTIFICATIONS}{identifier}/`, params: { identifier: uuid }, meta: QUIET });

const SETTINGS = "/v1/core/user/settings/";
const settingsCall = { method: "GET", path: SETTINGS } as const satisfies CallOptions;
export const userSettingsQuery = <Settings>() => ({
  queryKey: callKey(settingsCall),
  queryFn: ({ signal }: { signal: AbortSignal }) => fetchData<Settings>({ ...settingsCall, signal, meta: QUIET }),
});
export const saveUserSettings = (settings: Record<string, unknown>, toastId: string | number) =>
  call({ method: "PUT", path: SETTINGS, body: settings, meta: { toastId } });

export const changePassword = (body: object) => call({ method: "POST", path: "/v1/core/change_password/", body });
