// The person's date formats from their settings, for every screen that shows a date.
import { useQuery } from "@tanstack/react-query";
import { dateFormats, type DateFormats } from "@/rules/dateFormat";
import { callKey, fetchData } from "@/service";

export const SETTINGS_CALL = { method: "GET", path: "/v1/core/user/settings/" } as const;

export function useDateFormats(): DateFormats {
  const settings = useQuery({
    queryKey: callKey(SETTINGS_CALL),
    queryFn: ({ signal }) => fetchData<Record<string, unknown>>({ ...SETTINGS_CALL, signal, meta: { showToast: false } }),
    staleTime: 5 * 60_000,
  });
  return dateFormats(settings.data);
}
