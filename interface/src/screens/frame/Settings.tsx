// The settings popover: theme, format preferences and notification switches.
import { MoonOutlined, SettingOutlined, SunOutlined } from "@ant-design/icons";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Button, Divider, Flex, Form, Popover, Select, Spin, Switch, Typography } from "antd";
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { saveUserSettings, userSettingsQuery } from "@/service/frame";
import { DATETIME_FORMATS, DATE_FORMATS, TIME_FORMATS, formatChoiceLabel, type FormatChoice } from "@/rules/account";
import { formatOptions } from "@/rules/dateFormat";
import { useThemeStore } from "@/stores/theme";

type UserSettings = Record<string, unknown>;

const loadedAt = new Date();

function choices(list: FormatChoice[], current: unknown) {
  return formatOptions(list, current, loadedAt, formatChoiceLabel);
}

function Section({ title, text }: { title: string; text: string }) {
  return (
    <div style={{ marginBottom: 8 }}>
      <Typography.Text strong>{title}</Typography.Text>
      <br />
      <Typography.Text type="secondary" style={{ fontSize: 12 }}>
        {text}
      </Typography.Text>
    </div>
  );
}

function SettingsPanel({ open }: { open: boolean }) {
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  const client = useQueryClient();
  const [form] = Form.useForm<UserSettings>();
  const [saving, setSaving] = useState(false);
  const settings = useQuery({
    ...userSettingsQuery<UserSettings>(),
    enabled: open,
    staleTime: open ? Infinity : 0,
  });
  useEffect(() => {
    if (settings.data) form.setFieldsValue(settings.data);
  }, [settings.data, form]);
  const options = useMemo(
    () => ({
      date: choices(DATE_FORMATS, settings.data?.date_format),
      time: choices(TIME_FORMATS, settings.data?.time_format),
      datetime: choices(DATETIME_FORMATS, settings.data?.datetime_format),
    }),
    [settings.data],
  );

  const save = async (values: UserSettings) => {
    setSaving(true);
    const id = toast.loading("Saving settings...");
    const res = await saveUserSettings({ ...settings.data, ...values }, id);
    setSaving(false);
    if (res.error === undefined) await client.invalidateQueries({ queryKey: userSettingsQuery().queryKey });
  };

  return (
    <div style={{ width: 380 }} data-testid="settings-panel">
      <Typography.Title level={5} style={{ margin: 0 }}>
        Settings
      </Typography.Title>
      <Typography.Text type="secondary">Manage your preferences and notification settings</Typography.Text>
      <Divider style={{ margin: "12px 0" }} />
      <Section title="Appearance" text="Choose your preferred theme" />
      <Flex gap={8}>
        <Button icon={<SunOutlined />} type={theme === "light" ? "primary" : "default"} onClick={() => void setTheme("light")}>
          Light
        </Button>
        <Button icon={<MoonOutlined />} type={theme === "dark" ? "primary" : "default"} onClick={() => void setTheme("dark")}>
          Dark
        </Button>
      </Flex>
      <Divider style={{ margin: "12px 0" }} />
      {settings.isPending ? (
        <Spin />
      ) : (
        <Form form={form} layout="vertical" requiredMark={false} onFinish={(v) => void save(v)} size="small">
          <Section title="Format Preferences" text="Configure date and time display formats" />
          <Form.Item label="Date Format" name="date_format">
            <Select placeholder="Select a date format" options={options.date} getPopupContainer={(n) => n.parentElement ?? document.body} />
          </Form.Item>
          <Form.Item label="Time Format" name="time_format">
            <Select placeholder="Select a time format" options={options.time} getPopupContainer={(n) => n.parentElement ?? document.body} />
          </Form.Item>
          <Form.Item label="Date & Time Format" name="datetime_format">
            <Select placeholder="Select a date & time format" options={options.datetime} getPopupContainer={(n) => n.parentElement ?? document.body} />
          </Form.Item>
          <Divider style={{ margin: "12px 0" }} />
          <Section title="Notifications" text="Choose how you want to be notified" />
          {[
            ["allow_email_communication", "Email Communication", "You might still receive important emails regardless of this setting.", false],
            ["allow_push_notification_communication", "Push Notifications", "Receive real-time push notifications in your browser.", false],
            ["allow_whatsapp_communication", "WhatsApp Communication", "Receive updates and notifications via WhatsApp.", true],
          ].map(([name, label, text, disabled]) => (
            <Flex key={String(name)} justify="space-between" align="center" gap={12} style={{ marginBottom: 8 }}>
              <div>
                <Typography.Text>{String(label)}</Typography.Text>
                <br />
                <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                  {String(text)}
                </Typography.Text>
              </div>
              <Form.Item name={String(name)} valuePropName="checked" noStyle>
                <Switch disabled={!!disabled} />
              </Form.Item>
            </Flex>
          ))}
          <Button type="primary" htmlType="submit" block loading={saving} style={{ marginTop: 8 }}>
            Save Changes
          </Button>
        </Form>
      )}
    </div>
  );
}

export function SettingsButton() {
  const [open, setOpen] = useState(false);
  return (
    <Popover open={open} onOpenChange={setOpen} trigger="click" placement="bottomRight" content={<SettingsPanel open={open} />}>
      <Button type="text" shape="circle" icon={<SettingOutlined />} aria-label="Settings" />
    </Popover>
  );
}
