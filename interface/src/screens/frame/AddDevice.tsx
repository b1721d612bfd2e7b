// The confirming side of QR sign-in: scan or type the code another device shows, see which device
// asks, confirm.
import { WarningOutlined } from "@ant-design/icons";
import { Alert, Button, Flex, Input, Modal, Result, Spin, Tabs, Typography } from "antd";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { confirmPairing, pairingDevice } from "@/service/auth";
import { confirmDeviceLine, refusalText } from "@/rules/account";
import { normalisePairingInput, pairingInputComplete, scannedPairingCode } from "@/rules/pairing";

interface DeviceInfo {
  device_browser?: string | null;
  device_os?: string | null;
  ip_address?: string | null;
}

type Step = { kind: "tabs" } | { kind: "checking"; code: string } | { kind: "failed"; text: string } | { kind: "confirm"; code: string; device: DeviceInfo };

function Scanner({ onCode }: { onCode(code: string): void }) {
  const video = useRef<HTMLVideoElement>(null);
  const [failed, setFailed] = useState(false);
  const handler = useRef(onCode);
  useEffect(() => {
    handler.current = onCode;
  });
  useEffect(() => {
    let stopped = false;
    let scanner: { stop(): void; destroy(): void } | null = null;
    void (async () => {
      try {
        const { default: QrScanner } = await import("qr-scanner");
        if (stopped || !video.current) return;
        const s = new QrScanner(
          video.current,
          (result) => {
            const code = scannedPairingCode(result.data);
            if (code) handler.current(code);
          },
          { highlightScanRegion: true, returnDetailedScanResult: true },
        );
        scanner = s;
        await s.start();
      } catch {
        if (!stopped) setFailed(true);
      }
    })();
    return () => {
      stopped = true;
      scanner?.stop();
      scanner?.destroy();
    };
  }, []);
  if (failed) return <Alert type="warning" showIcon title="Couldn't access camera — try the Enter Code tab instead." />;
  return (
    <div style={{ position: "relative", width: "100%", aspectRatio: "4 / 3", background: "#000", borderRadius: 8, overflow: "hidden" }}>
      <video ref={video} muted playsInline style={{ width: "100%", height: "100%", objectFit: "cover" }} />
    </div>
  );
}

export function AddDevice({ open, onClose, onConfirmed }: { open: boolean; onClose(): void; onConfirmed(): void }) {
  const [step, setStep] = useState<Step>({ kind: "tabs" });
  const [typed, setTyped] = useState("");
  const [tab, setTab] = useState("scan");

  const reset = () => {
    setStep({ kind: "tabs" });
    setTyped("");
  };
  const close = () => {
    reset();
    onClose();
  };

  const check = async (code: string) => {
    setStep({ kind: "checking", code });
    const res = await pairingDevice<DeviceInfo>(code);
    if (res.error !== undefined) return setStep({ kind: "failed", text: refusalText(res.error, "Invalid or expired code.") });
    setStep({ kind: "confirm", code, device: res.data?.data ?? {} });
  };

  const confirm = async (code: string) => {
    const id = toast.loading("Confirming device...");
    const res = await confirmPairing(code, id);
    if (res.error === undefined) {
      onConfirmed();
      close();
    }
  };

  return (
    <Modal open={open} title="Add Device" footer={null} onCancel={close} destroyOnHidden>
      {step.kind === "tabs" && (
        <Tabs
          activeKey={tab}
          onChange={setTab}
          items={[
            { key: "scan", label: "Scan", children: tab === "scan" ? <Scanner onCode={(c) => void check(c)} /> : null },
            {
              key: "code",
              label: "Enter code",
              children: (
                <Flex gap={8}>
                  <Input
                    placeholder="XXXX-XXXX"
                    maxLength={9}
                    value={typed}
                    onChange={(e) => setTyped(normalisePairingInput(e.target.value))}
                    style={{ fontFamily: "monospace", letterSpacing: "0.2em" }}
                    data-testid="pairing-input"
                  />
                  <Button type="primary" disabled={!pairingInputComplete(typed)} onClick={() => void check(typed)}>
                    Continue
                  </Button>
                </Flex>
              ),
            },
          ]}
        />
      )}
      {step.kind === "checking" && (
        <Flex justify="center" style={{ padding: 32 }}>
          <Spin />
        </Flex>
      )}
      {step.kind === "failed" && <Result status="error" title={step.text} extra={<Button onClick={reset}>Try again</Button>} />}
      {step.kind === "confirm" && (
        <Flex vertical gap={12}>
          <Alert type="warning" icon={<WarningOutlined />} showIcon title="Confirm sign-in on this device?" description={confirmDeviceLine(step.device)} />
          <Typography.Text type="secondary">Only continue if you are looking at this code on a device you own and trust.</Typography.Text>
          <Flex justify="end" gap={8}>
            <Button onClick={reset}>Cancel</Button>
            <Button type="primary" danger onClick={() => void confirm(step.code)}>
              Confirm
            </Button>
          </Flex>
        </Flex>
      )}
    </Modal>
  );
}
