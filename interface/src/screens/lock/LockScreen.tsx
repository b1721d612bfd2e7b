// The lock screen: a full-window dialog above everything; the rest of the page is inert (also what
// is added while it shows) and loses focus. Only the service checks the PIN.
import { LockOutlined } from "@ant-design/icons";
import { Avatar, Button, Card, Divider, Flex, Input, Spin, Tag, Typography, theme as antdTheme, type GetRef } from "antd";
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { forgotPin, unlockSession } from "@/service/auth";
import { LOCK_REASONS, TEXTS, unlockOutcome, type UnlockReply } from "@/rules/signIn";
import { useAuthStore } from "@/stores/auth";
import { lockSettled, unlockedLocally, useLockReason } from "@/stores/lock";
import { useOnline } from "@/ui/useOnline";
import { useSignOut } from "@/ui/useSignOut";

function useInertSiblings(host: HTMLElement) {
  useEffect(() => {
    const marked = new Set<Element>();
    const mark = () => {
      for (const el of Array.from(document.body.children)) {
        if (el === host || el.hasAttribute("inert")) continue;
        el.setAttribute("inert", "");
        marked.add(el);
      }
    };
    (document.activeElement as HTMLElement | null)?.blur?.();
    mark();
    const observer = new MutationObserver(mark);
    observer.observe(document.body, { childList: true });
    return () => {
      observer.disconnect();
      for (const el of marked) el.removeAttribute("inert");
    };
  }, [host]);
}

export function LockScreen() {
  const user = useAuthStore((s) => s.data);
  const online = useOnline();
  const signOut = useSignOut();
  const { token } = antdTheme.useToken();
  const [host] = useState(() => {
    const el = document.createElement("div");
    el.className = "lock-host";
    return el;
  });
  useEffect(() => {
    document.body.appendChild(host);
    return () => host.remove();
  }, [host]);
  useInertSiblings(host);
  const reason = useLockReason((s) => s.reason) ?? "returned";
  useEffect(() => () => useLockReason.setState({ reason: null }), []);

  const [entry, setEntry] = useState(false);
  const [pin, setPin] = useState("");
  const [checking, setChecking] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const busy = useRef(false);
  // The boxes were disabled while the PIN was checked, which took the focus away: after an answer
  // that leaves the screen up, the next PIN is typed from the first box.
  const boxes = useRef<GetRef<typeof Input.OTP>>(null);
  const [answers, setAnswers] = useState(0);
  useEffect(() => {
    if (answers > 0) boxes.current?.focus();
  }, [answers]);

  const submit = async (value: string) => {
    if (busy.current || !online) return;
    busy.current = true;
    setChecking(true);
    setMessage(null);
    await lockSettled();
    const res = await unlockSession<UnlockReply>(value);
    const outcome = unlockOutcome(res.error === undefined ? res.data?.data : null);
    busy.current = false;
    setChecking(false);
    if (outcome.kind === "unlocked") return void unlockedLocally();
    if (outcome.kind === "signed-out") return void signOut({ sendDelete: false, recordLogout: true });
    setPin("");
    setMessage(outcome.text);
    setAnswers((n) => n + 1);
  };

  const leave = async (forgot: boolean) => {
    if (leaving) return;
    setLeaving(true);
    try {
      if (forgot) {
        const res = await forgotPin();
        await signOut({ sendDelete: res.error !== undefined, recordLogout: true });
      } else {
        await signOut({ sendDelete: true, recordLogout: true });
      }
    } finally {
      setLeaving(false);
    }
  };

  const name = user?.display_name || user?.username || "";
  const picture = user?.profile_image?.url ?? undefined;
  return createPortal(
    <div
      role="dialog"
      aria-modal="true"
      aria-label="App locked"
      data-testid="lock-screen"
      style={{ position: "fixed", inset: 0, zIndex: 3000, display: "flex", alignItems: "center", justifyContent: "center", background: token.colorBgLayout, color: token.colorText, padding: 24 }}
    >
      <Flex vertical align="center" gap={20} style={{ width: 400, maxWidth: "100%" }}>
        <Avatar size={56} icon={<LockOutlined />} style={{ background: "#16356d" }} />
        <Flex vertical align="center" gap={4}>
          <Typography.Title level={2} style={{ margin: 0 }}>
            Welcome back
          </Typography.Title>
          <Typography.Text type="secondary" style={{ textAlign: "center" }} data-testid="lock-reason">
            {LOCK_REASONS[reason]}
          </Typography.Text>
        </Flex>
        <Card hoverable size="small" style={{ width: "100%" }} onClick={() => setEntry(true)} data-testid="lock-profile">
          <Flex align="center" gap={12}>
            <Avatar size={44} src={picture}>
              {name.slice(0, 1).toUpperCase()}
            </Avatar>
            <Flex vertical style={{ minWidth: 0, flex: 1 }}>
              <Typography.Text strong ellipsis>
                {name}
              </Typography.Text>
              <Typography.Text type="secondary" ellipsis>
                {user?.email || user?.username}
              </Typography.Text>
            </Flex>
            <Tag color="blue">Last used</Tag>
          </Flex>
        </Card>
        {entry && (
          <Flex vertical align="center" gap={10} style={{ width: "100%" }}>
            <Typography.Text>Enter your 6-digit PIN</Typography.Text>
            <Input.OTP
              ref={boxes}
              length={6}
              mask
              autoFocus
              value={pin}
              disabled={checking || !online}
              autoComplete="off"
              onChange={(v) => {
                setPin(v);
                if (/^\d{6}$/.test(v)) void submit(v);
              }}
              formatter={(v) => v.replace(/\D/g, "")}
            />
            {checking && (
              <Typography.Text type="secondary">
                <Spin size="small" /> Checking…
              </Typography.Text>
            )}
            {!online && <Typography.Text type="warning">{TEXTS.pinOffline}</Typography.Text>}
            {message && online && (
              <Typography.Text type="danger" data-testid="lock-message">
                {message}
              </Typography.Text>
            )}
            <Button type="link" disabled={leaving} onClick={() => void leave(true)}>
              Forgot PIN? Sign in again
            </Button>
          </Flex>
        )}
        <Divider plain style={{ margin: 0 }}>
          or
        </Divider>
        <Button block disabled={leaving} onClick={() => void leave(false)}>
          Sign in with another profile
        </Button>
      </Flex>
    </div>,
    host,
  );
}
