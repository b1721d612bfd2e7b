// The user menu and the account dialogs it opens.
import { KeyOutlined, LaptopOutlined, LockOutlined, LogoutOutlined } from "@ant-design/icons";
import { Avatar, Button, Dropdown, Flex, Typography } from "antd";
import { useState } from "react";
import { toast } from "sonner";
import { useAuthStore } from "@/stores/auth";
import { PinDialog } from "@/ui/account/PinDialog";
import { useSignOut } from "@/ui/useSignOut";
import { ActiveSessions } from "./ActiveSessions";
import { ChangePassword } from "./ChangePassword";

type Dialog = "password" | "sessions" | "pin" | null;

export function UserMenu({ folded }: { folded: boolean }) {
  const user = useAuthStore((s) => s.data);
  const signOut = useSignOut();
  const [dialog, setDialog] = useState<Dialog>(null);
  const name = user?.display_name || user?.username || "";
  const avatar = (
    <Avatar size={32} src={user?.profile_image?.url ?? undefined} style={{ background: "#16356d", flex: "none" }}>
      {name.slice(0, 1).toUpperCase()}
    </Avatar>
  );

  const logOut = async () => {
    const id = toast.loading("Logging you out...");
    await signOut({ sendDelete: true, recordLogout: true, announce: true });
    toast.success("Log out successful!", { id });
  };

  return (
    <>
      <Dropdown
        trigger={["click"]}
        placement="topLeft"
        menu={{
          items: [
            { key: "password", icon: <KeyOutlined />, label: "Change Password" },
            { key: "sessions", icon: <LaptopOutlined />, label: "Active Sessions" },
            { key: "pin", icon: <LockOutlined />, label: user?.has_pin ? "Change PIN" : "Set unlock PIN" },
            { type: "divider" },
            { key: "logout", icon: <LogoutOutlined />, label: "Log out", danger: true },
          ],
          onClick: ({ key }) => (key === "logout" ? void logOut() : setDialog(key as Dialog)),
        }}
      >
        <Button type="text" block style={{ height: 52, padding: folded ? 0 : "4px 8px", justifyContent: "flex-start" }} data-testid="user-menu">
          <Flex align="center" gap={10} style={{ width: "100%", minWidth: 0 }}>
            {avatar}
            {!folded && (
              <Flex vertical align="start" style={{ minWidth: 0, lineHeight: 1.25 }}>
                <Typography.Text strong ellipsis style={{ maxWidth: 190 }}>
                  {user?.display_name}
                </Typography.Text>
                <Typography.Text type="secondary" ellipsis style={{ fontSize: 12, maxWidth: 190 }}>
                  {user?.email}
                </Typography.Text>
              </Flex>
            )}
          </Flex>
        </Button>
      </Dropdown>
      <ChangePassword open={dialog === "password"} onClose={() => setDialog(null)} />
      <ActiveSessions open={dialog === "sessions"} onClose={() => setDialog(null)} />
      <PinDialog open={dialog === "pin"} onClose={() => setDialog(null)} />
    </>
  );
}
