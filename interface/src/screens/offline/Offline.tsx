import { Flex, Result } from "antd";
import { WifiOutlined } from "@ant-design/icons";

export function Offline() {
  return (
    <Flex align="center" justify="center" style={{ minHeight: "100vh" }}>
      <Result
        icon={<WifiOutlined />}
        title="No internet connection"
        subTitle="Check your connection; this page comes back by itself once you are online."
      />
    </Flex>
  );
}
