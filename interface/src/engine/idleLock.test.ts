import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { IdleLock } from "./idleLock";

describe("idle lock", () => {
  let shown: (number | null)[];
  let locks: number;
  let idle: IdleLock;
  const last = () => shown[shown.length - 1] ?? null;

  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
    locks = 0;
    idle = new IdleLock({ lock: () => locks++, countdown: (s) => shown.push(s) });
  });
  afterEach(() => {
    idle.dispose();
    vi.useRealTimers();
  });

  it("counts down over the last 30 s and locks at 600 s", () => {
    idle.setActive(true);
    vi.advanceTimersByTime(569_750);
    expect(shown).toEqual([]);
    vi.advanceTimersByTime(250);
    expect(last()).toBe(30);
    vi.advanceTimersByTime(29_500);
    expect([last(), locks]).toEqual([1, 0]);
    vi.advanceTimersByTime(500);
    expect([last(), locks, idle.active]).toEqual([null, 1, false]);
  });

  it("a move hides the countdown and starts ten minutes afresh", () => {
    idle.setActive(true);
    vi.advanceTimersByTime(580_000);
    expect(last()).toBe(20);
    idle.activity();
    expect(last()).toBeNull();
    vi.advanceTimersByTime(599_000);
    expect(locks).toBe(0);
    vi.advanceTimersByTime(1_000);
    expect(locks).toBe(1);
  });

  it("takes input into account at most once a second while the countdown is hidden", () => {
    idle.setActive(true);
    vi.advanceTimersByTime(10_000);
    idle.activity(); // deadline 610 s
    vi.advanceTimersByTime(900);
    idle.activity(); // ignored: within a second of the last one
    vi.advanceTimersByTime(610_000 - 10_900 - 250);
    expect(locks).toBe(0);
    vi.advanceTimersByTime(250); // 610 s: the ignored input did not move the deadline
    expect(locks).toBe(1);
  });

  it("while a PDF is read nothing locks; reading's end starts a fresh deadline", () => {
    idle.setActive(true);
    vi.advanceTimersByTime(590_000);
    idle.setActive(false); // reading
    expect(last()).toBeNull();
    vi.advanceTimersByTime(3_600_000);
    expect(locks).toBe(0);
    idle.setActive(true);
    vi.advanceTimersByTime(599_750);
    expect(locks).toBe(0);
    vi.advanceTimersByTime(250);
    expect(locks).toBe(1);
  });
});
