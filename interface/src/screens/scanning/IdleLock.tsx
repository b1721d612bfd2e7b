// The idle lock's window listeners and its countdown.
import { Alert } from "antd";
import { useEffect, useRef, useState } from "react";
import { IdleLock } from "@/engine/idleLock";

const EVENTS = ["pointermove", "pointerdown", "keydown", "wheel"] as const;

export function useIdleLock(active: boolean, lock: () => void): number | null {
  const [seconds, setSeconds] = useState<number | null>(null);
  const onLock = useRef(lock);
  useEffect(() => {
    onLock.current = lock;
  });
  const idle = useRef<IdleLock | null>(null);
  useEffect(() => {
    const lock = new IdleLock({ lock: () => onLock.current(), countdown: setSeconds });
    idle.current = lock;
    const onInput = () => lock.activity();
    for (const e of EVENTS) window.addEventListener(e, onInput, { passive: true });
    return () => {
      for (const e of EVENTS) window.removeEventListener(e, onInput);
      lock.dispose();
      idle.current = null;
    };
  }, []);
  useEffect(() => idle.current?.setActive(active), [active]);
  return seconds;
}

export function IdleCountdown({ seconds }: { seconds: number | null }) {
  if (seconds === null) return null;
  return (
    <div className="idle-countdown" role="alert">
      <Alert type="warning" showIcon title={`Locking in ${seconds} s`} description="Move the mouse or press any key to stay signed in." />
    </div>
  );
}
