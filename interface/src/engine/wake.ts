// The run loop's one pending wait. A wake that comes while no wait is pending (the loop is busy
// awaiting a command) is kept, so the next wait returns at once instead of sleeping it away.
export class Waker {
  private pending: (() => void) | null = null;
  private requested = false;

  wait(ms: number): Promise<void> {
    if (this.requested) {
      this.requested = false;
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        if (this.pending === done) this.pending = null;
        resolve();
      };
      const timer = setTimeout(done, ms);
      this.pending = done;
    });
  }

  wake(): void {
    if (this.pending) this.pending();
    else this.requested = true;
  }

  // A wake asked for before the waiter existed is not meant for it.
  forget(): void {
    this.requested = false;
  }
}
