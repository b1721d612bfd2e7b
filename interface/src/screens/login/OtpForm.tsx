// Sign-in by a one-time password sent by e-mail or WhatsApp. The service enforces the code's expiry
// and attempt limit; the form mirrors them so the user starts over at the same moments.
import { useRouter } from "@tanstack/react-router";
import { Alert, Button, Form, Input, Tooltip } from "antd";
import { useEffect, useRef, useState } from "react";
import PhoneInput from "react-phone-number-input";
import flags from "react-phone-number-input/flags";
import "react-phone-number-input/style.css";
import { toast } from "sonner";
import { sendOtp, verifyOtp } from "@/service/auth";
import { OTP_FORMS, TEXTS, startOtpExpiry, afterFailedVerify, emailError, otpError, phoneError, type OtpChannel } from "@/rules/signIn";
import { CaptchaWidget } from "@/ui/captcha/CaptchaWidget";
import { completeSignIn } from "./complete";
import { useCaptchaToken } from "./useCaptchaToken";

interface Values {
  email?: string;
  phone_number?: string;
  otp_code?: string;
}

const asRule = (check: (v: string) => string | null) => ({
  validator: (_: unknown, value: string | undefined) => {
    const e = check(value ?? "");
    return e ? Promise.reject(new Error(e)) : Promise.resolve();
  },
});

export function OtpForm({ channel }: { channel: OtpChannel }) {
  const texts = OTP_FORMS[channel];
  const router = useRouter();
  const [form] = Form.useForm<Values>();
  const captcha = useCaptchaToken();
  const { widget: captchaRef, props: captchaProps } = captcha;
  const [session, setSession] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // The address's message is worked out from the address as it stands, from its first change or
  // the first send on, in the same step as the change: it never outlives the mistake it names.
  const [checkedEmail, setCheckedEmail] = useState<string | null>(null);
  const emailMessage = texts.field === "email" && checkedEmail !== null ? emailError(checkedEmail) : null;
  const inFlight = useRef(false);
  const failures = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopTimer = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stopTimer, []);

  const startOver = (message: string) => {
    stopTimer();
    setSession(null);
    failures.current = 0;
    form.setFieldValue("otp_code", "");
    captcha.spend();
    toast.info(message);
  };

  const guarded = async (work: (token: string) => Promise<void>) => {
    if (inFlight.current) return;
    if (!captcha.token) {
      toast.error(TEXTS.captchaMissing);
      return;
    }
    inFlight.current = true;
    setBusy(true);
    try {
      const token = captcha.spend()!;
      await work(token);
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };

  const send = (values: Values) => {
    if (texts.field === "email" && emailError(values.email ?? "")) {
      setCheckedEmail(values.email ?? "");
      return;
    }
    return guarded(async (token) => {
      const id = toast.loading(texts.sending);
      const address = texts.field === "email" ? values.email?.trim() : values.phone_number;
      const res = await sendOtp(channel, { [texts.field]: address, token }, id);
      const uuid = res.data?.data?.uuid;
      if (typeof uuid !== "string") return;
      failures.current = 0;
      setSession(uuid);
      stopTimer();
      timer.current = startOtpExpiry(() => startOver(TEXTS.otpExpired));
    });
  };

  const verify = (values: Values) =>
    guarded(async (token) => {
      if (!session) return;
      const id = toast.loading(TEXTS.loggingIn);
      const res = await verifyOtp({ uuid: session, otp_code: values.otp_code, token }, id);
      if (res.error === undefined && (await completeSignIn(res.data?.data, texts.method, router))) {
        stopTimer();
        return;
      }
      const next = afterFailedVerify(failures.current);
      if (next.startOver) {
        // the fresh captcha token is kept; only the session and code go
        stopTimer();
        setSession(null);
        failures.current = 0;
        form.setFieldValue("otp_code", "");
        toast.info(TEXTS.otpTooMany);
      } else {
        failures.current = next.failures;
        form.setFieldValue("otp_code", "");
      }
    });

  const disabled = busy || !captcha.token;
  const tip = busy ? TEXTS.waiting : !captcha.token ? TEXTS.loadingCaptcha : undefined;

  return (
    <Form<Values> form={form} name={texts.formName} layout="vertical" requiredMark={false} onFinish={(v) => void (session ? verify(v) : send(v))}>
      {texts.field === "email" ? (
        <Form.Item label={texts.label} name="email" validateStatus={emailMessage ? "error" : undefined} help={emailMessage ?? undefined}>
          <Input placeholder={texts.placeholder} autoComplete="email" disabled={!!session} size="large" onChange={(e) => setCheckedEmail(e.target.value)} />
        </Form.Item>
      ) : (
        <Form.Item label={texts.label} name="phone_number" rules={[asRule(phoneError)]}>
          <PhoneInput
            international
            defaultCountry="IN"
            limitMaxLength
            flags={flags}
            placeholder={texts.placeholder}
            disabled={!!session}
            className="phone-input"
            onChange={() => {}}
          />
        </Form.Item>
      )}
      {session && (
        <>
          <Alert
            type="success"
            showIcon
            style={{ marginBottom: 16 }}
            title={
              <span>
                {texts.sentTo} <strong>5 minutes</strong>.
              </span>
            }
          />
          <Form.Item label="OTP" name="otp_code" rules={[asRule(otpError)]}>
            <Input.OTP length={6} autoComplete="one-time-code" size="large" autoFocus />
          </Form.Item>
        </>
      )}
      <Form.Item>
        <CaptchaWidget ref={captchaRef} {...captchaProps} />
      </Form.Item>
      <Tooltip title={tip}>
        <Button type="primary" htmlType="submit" block size="large" disabled={disabled} loading={busy}>
          {session ? "Verify OTP" : texts.sendButton}
        </Button>
      </Tooltip>
    </Form>
  );
}
