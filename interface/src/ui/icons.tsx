// Icons behind the `icon` and `logo` names that panels and modules carry.
import {
  AppstoreOutlined,
  BookOutlined,
  CalendarOutlined,
  FileTextOutlined,
  HomeOutlined,
  ReadOutlined,
  ScanOutlined,
  SettingOutlined,
  TeamOutlined,
} from "@ant-design/icons";
import type { ReactNode } from "react";

const ICONS: Record<string, ReactNode> = {
  assessment: <ReadOutlined />,
  scan: <ScanOutlined />,
  calendar: <CalendarOutlined />,
  file: <FileTextOutlined />,
  home: <HomeOutlined />,
  book: <BookOutlined />,
  settings: <SettingOutlined />,
  team: <TeamOutlined />,
};

export function iconFor(name: string | null | undefined): ReactNode {
  return (name && ICONS[name.toLowerCase()]) || <AppstoreOutlined />;
}
