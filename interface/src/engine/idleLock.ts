// The scanning page's idle lock: after ten minutes without input the app locks, with a countdown
// over the last thirty seconds. Suspended while a PDF is read, started afresh when reading ends.
export const IDLE_LOCK_MS = 600000;
export const COUNTDOWN_MS = 30000;
export const TICK_MS = 250;
export const ACTIVITY_THROTTLE_MS = 1000;

export interface IdleLockDeps {
  lock(): void;
  // Seconds left while the countdown shows, null when it is hidden.
  countdown(seconds: number | null): void;
  now?: () => number;
}

export class IdleLock {
  private deadline = 0;
  private timer: ReturnType<typeof setInterval> | null = null;
  private shown = false;
  private lastActivity = -Infinity;
  private readonly now: () => number;

  constructor(private readonly deps: IdleLockDeps) {
    this.now = deps.now ?? Date.now;
  }

  get active(): boolean {
    return this.timer !== null;
  }

  setActive(active: boolean): void {
    if (active === this.active) return;
    if (!active) return this.stop();
    this.deadline = this.now() + IDLE_LOCK_MS;
    this.timer = setInterval(() => this.tick(), TICK_MS);
  }

  // A pointer move or press, a key press or a wheel turn.
  activity(): void {
    if (!this.active) return;
    const now = this.now();
    if (!this.shown && now - this.lastActivity < ACTIVITY_THROTTLE_MS) return;
    this.lastActivity = now;
    this.deadline = now + IDLE_LOCK_MS;
    this.show(null);
  }

  dispose(): void {
    this.stop();
  }

  private stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    this.show(null);
  }

  private tick(): void {
    const left = this.deadline - this.now();
    if (left <= 0) {
      this.stop();
      this.deps.lock();
    } else if (left <= COUNTDOWN_MS) {
      this.show(Math.ceil(left / 1000));
    }
  }

  private show(seconds: number | null): void {
    if (seconds === null && !this.shown) return;
    this.shown = seconds !== null;
    this.deps.countdown(seconds);
  }
}
