// Runs one job at a time. Requests made while a run is under way are folded into one trailing
// run, which starts after it and so sees everything that happened before the requests; each
// caller's promise ends when a run that started after its request has ended.
export class SingleFlight<A> {
  private busy = false;
  private queued: { arg: A; done: Promise<void>; resolve: () => void } | null = null;

  constructor(
    private readonly job: (arg: A) => Promise<void>,
    private readonly merge: (a: A, b: A) => A,
  ) {}

  request(arg: A): Promise<void> {
    if (!this.busy) {
      this.busy = true;
      return this.drive(arg);
    }
    if (this.queued) {
      this.queued.arg = this.merge(this.queued.arg, arg);
      return this.queued.done;
    }
    let resolve!: () => void;
    const done = new Promise<void>((r) => (resolve = r));
    this.queued = { arg, done, resolve };
    return done;
  }

  private async drive(arg: A): Promise<void> {
    try {
      await this.job(arg);
    } catch {
      // the job reports its own failures
    }
    const next = this.queued;
    this.queued = null;
    if (next) void this.drive(next.arg).then(next.resolve);
    else this.busy = false;
  }
}
