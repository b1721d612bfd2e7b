// Whether the web service answers. Online means the service answers, not that the machine has a
// network route: a service on this machine answers without one, and a route is no sign the
// service is up. Every call reports its outcome here; while the service does not answer it is
// asked again every RECHECK_MS, for as long as anyone watches, and at once on request (Retry now,
// the web view's own online and offline events).

export const RECHECK_MS = 10000;

let answers = true;
let probe: (() => Promise<boolean>) | null = null;
let timer: ReturnType<typeof setInterval> | null = null;
let checking: Promise<boolean> | null = null;
const listeners = new Set<() => void>();

function set(next: boolean): void {
  if (next !== answers) {
    answers = next;
    listeners.forEach((l) => l());
  }
  schedule();
}

// The periodic check runs only while the service does not answer and someone watches.
function schedule(): void {
  const wanted = !answers && listeners.size > 0;
  if (wanted && !timer) timer = setInterval(() => void recheck(), RECHECK_MS);
  if (!wanted && timer) {
    clearInterval(timer);
    timer = null;
  }
}

export function serviceAnswers(): boolean {
  return answers;
}

// The client's own reports: a reply came, or none did.
export function replied(): void {
  set(true);
}

export function noReply(): void {
  set(false);
}

// A call ran out of time, which says nothing sure of the service: it is asked, if anyone watches.
export function slowReply(): void {
  if (listeners.size > 0) void recheck();
}

// The client's way of asking the service whether it answers at all.
export function setProbe(ask: () => Promise<boolean>): void {
  probe = ask;
}

// Asks the service now (one question at a time); answers whether it answered.
export function recheck(): Promise<boolean> {
  if (!probe) return Promise.resolve(answers);
  checking ??= probe()
    .catch(() => false)
    .then((ok) => {
      checking = null;
      set(ok);
      return ok;
    });
  return checking;
}

export function subscribeConnection(listener: () => void): () => void {
  listeners.add(listener);
  schedule();
  return () => {
    listeners.delete(listener);
    schedule();
  };
}
