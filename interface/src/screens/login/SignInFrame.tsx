import { Outlet } from "@tanstack/react-router";
import { Flex } from "antd";
import { useThemeStore } from "@/stores/theme";
import { logoFor, organisation } from "@/ui/organisation";

// The frame around the sign-in page.
export function SignInFrame() {
  const theme = useThemeStore((s) => s.theme);
  return (
    <Flex align="center" justify="center" style={{ minHeight: "100vh", padding: 24 }}>
      <Flex vertical gap={24} style={{ width: 420 }}>
        <img src={logoFor(theme)} alt={organisation.organization_name} width={56} height={56} />
        <Outlet />
      </Flex>
    </Flex>
  );
}
