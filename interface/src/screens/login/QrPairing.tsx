// Sign-in by pairing: a code shown as a QR code that a signed-in device confirms. Polls never
// overlap (the next one is scheduled when the previous one ends) and stop when the method is left.
import { useRouter } from "@tanstack/react-router";
import { Button, Flex, QRCode, Spin, Typography } from "antd";
import { useCallback, useEffect, useRef, useState } from "react";
import { createPairing, pollPairing } from "@/service/auth";
import { QR_POLL_MS, TEXTS, confirmedUser, createPairingOutcome, pairingPollOutcome } from "@/rules/signIn";
import { CaptchaWidget } from "@/ui/captcha/CaptchaWidget";
import { completeSignIn } from "./complete";
import { useCaptchaToken } from "./useCaptchaToken";

type Pairing = { state: "creating" } | { state: "pending"; uuid: string; code: string } | { state: "expired" } | { state: "confirmed" };

export function QrPairing() {
  const router = useRouter();
  const captcha = useCaptchaToken();
  const { widget: captchaRef, props: captchaProps } = captcha;
  const { wait, spend } = captcha;
  const [pairing, setPairing] = useState<Pairing>({ state: "creating" });
  const life = useRef<AbortController | null>(null);
  const mounted = useRef(false);

  const create = useCallback(async () => {
    life.current?.abort();
    const run = new AbortController();
    life.current = run;
    setPairing({ state: "creating" });
    const token = await wait(run.signal);
    if (run.signal.aborted || !mounted.current) return;
    if (!token) return setPairing({ state: "expired" });
    spend();
    const res = await createPairing(token, run.signal);
    if (run.signal.aborted || !mounted.current) return;
    const outcome = createPairingOutcome(res);
    if (outcome.kind === "never-completed") {
      console.error("[createPairing] request never completed:", outcome.error);
      return setPairing({ state: "expired" });
    }
    if (outcome.kind === "rejected") {
      console.error("[createPairing] backend rejected the request:", outcome.error);
      return setPairing({ state: "expired" });
    }
    setPairing({ state: "pending", uuid: outcome.uuid, code: outcome.code });
  }, [wait, spend]);

  // Created once when the method opens, even under development's doubled effects (which unmount
  // and mount again: the first creation carries on and is kept).
  const started = useRef(false);
  useEffect(() => {
    mounted.current = true;
    if (!started.current) {
      started.current = true;
      void create();
    }
    return () => {
      mounted.current = false;
    };
  }, [create]);

  const pendingUuid = pairing.state === "pending" ? pairing.uuid : null;
  useEffect(() => {
    if (!pendingUuid) return;
    let timer: ReturnType<typeof setTimeout>;
    let stopped = false;
    const poll = async () => {
      const res = await pollPairing(pendingUuid);
      if (stopped) return;
      const status = res.response ? res.response.status : null;
      const outcome = pairingPollOutcome(status, res.error === undefined ? res.data : undefined);
      if (outcome.kind === "expired") return setPairing({ state: "expired" });
      if (outcome.kind === "confirmed") {
        setPairing({ state: "confirmed" });
        const user = confirmedUser(outcome.body);
        if (!user || !(await completeSignIn(user, "qr", router))) {
          console.error("[pairing] confirmed without a user; the code is spent");
          setPairing({ state: "expired" });
        }
        return;
      }
      timer = setTimeout(() => void poll(), QR_POLL_MS);
    };
    timer = setTimeout(() => void poll(), QR_POLL_MS);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [pendingUuid, router]);

  return (
    <Flex vertical align="center" gap={16} data-testid="qr-pairing">
      {(pairing.state === "creating" || pairing.state === "confirmed") && (
        <Flex align="center" justify="center" style={{ height: 200 }}>
          <Spin size="large" />
        </Flex>
      )}
      {pairing.state === "pending" && (
        <>
          <QRCode value={pairing.code} size={200} bordered={false} bgColor="#ffffff" color="#000000" style={{ padding: 8, background: "#fff" }} />
          <Typography.Text strong style={{ fontSize: 22, letterSpacing: "0.35em" }} data-testid="pairing-code">
            {pairing.code}
          </Typography.Text>
          <Typography.Text type="secondary" style={{ textAlign: "center" }}>
            Scan this code or enter it under Active Sessions → Add Device on the web app.
          </Typography.Text>
        </>
      )}
      {pairing.state === "expired" && (
        <Flex vertical align="center" gap={12} style={{ minHeight: 200, justifyContent: "center" }}>
          <Typography.Text type="danger">{TEXTS.codeExpired}</Typography.Text>
          <Button type="primary" onClick={() => void create()}>
            Generate new code
          </Button>
        </Flex>
      )}
      <div style={{ width: "100%" }}>
        <CaptchaWidget ref={captchaRef} {...captchaProps} />
      </div>
    </Flex>
  );
}
