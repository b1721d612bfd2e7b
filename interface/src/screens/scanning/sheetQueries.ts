// Cached queries and changes of uploaded sheets shared by the comparison, the rail and the table.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { correctValues, isSheetQuery, removeSheet, uploadedCopy, type CopyKind } from "@/service/sheets";

export function useUploadedCopy(uuid: string | null, kind: CopyKind = "full_copy") {
  return useQuery({
    queryKey: ["uploaded-copy", uuid, kind],
    queryFn: () => uploadedCopy(uuid!, kind),
    enabled: !!uuid,
    staleTime: Infinity,
    gcTime: 300000,
    retry: 1,
  });
}

// After a correction or a removal every view of the uploaded sheets is fetched again.
export function useSheetChanges() {
  const queryClient = useQueryClient();
  const refresh = () => queryClient.invalidateQueries({ predicate: (q) => isSheetQuery(q.queryKey) });
  return {
    refresh,
    async correct(uuid: string, fields: Record<string, string>): Promise<boolean> {
      const id = toast.loading("Saving the corrected IDs...");
      const ok = await correctValues(uuid, fields, id);
      if (ok) await refresh();
      return ok;
    },
    async remove(uuid: string): Promise<boolean> {
      const id = toast.loading("Removing the uploaded copy...");
      const ok = await removeSheet(uuid, id);
      if (ok) await refresh();
      return ok;
    },
  };
}
