// The person's date formats from their settings, for every screen that shows a date.
import { useQuery } from "@tanstack/react-query";
import { dateFormats, type DateFormats } from "@/rules/dateFormat";
import { userSettingsQuery } from "@/service/frame";

export function useDateFormats(): DateFormats {
  const settings = useQuery({ ...userSettingsQuery<Record<string, unknown>>(), staleTime: 5 * 60_000 });
  return dateFormats(settings.data);
}
