// The query cache every screen shares: no refetch on focus, three further tries with growing
// delays for queries that got no reply or a server error (a refusal is final), no retried changes.
import { QueryClient } from "@tanstack/react-query";
import { refusalStatus } from "./client";

export function shouldRetry(failures: number, error: unknown): boolean {
  const s = refusalStatus(error);
  if (s !== null && s >= 400 && s < 500) return false;
  return failures < 3;
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { refetchOnWindowFocus: false, retry: shouldRetry, retryDelay: (n) => Math.min(1000 * 2 ** n, 30000) },
      mutations: { retry: 0 },
    },
  });
}
