// An analytics sink: takes whatever the analytics client sends and keeps it for privacy checks.
import { ok } from "../lib/reply.mjs";

export function register(router, standin) {
  const take = ({ bytes, query }) => {
    standin.analytics.push({ query: Object.fromEntries(query), bytes: bytes.toString("latin1") });
    return ok({ status: 1 });
  };
  for (const method of ["GET", "POST"]) router.add(method, "/analytics/{rest}/", take, { public: true, cors: true });
  for (const method of ["GET", "POST"]) router.add(method, "/analytics/{rest}", take, { public: true, cors: true });
}
