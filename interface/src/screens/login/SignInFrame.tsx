import { Outlet } from "@tanstack/react-router";
import { theme as antdTheme } from "antd";
import { useThemeStore } from "@/stores/theme";
import { bannerFor, logoFor, organisation } from "@/ui/organisation";
import "./signIn.css";

// Decorative cards floating behind the panel on wide windows: sample figures, nothing live.
function FloatingCards() {
  const cards = [
    { title: "Sheets scanned", value: "1,284", bars: [40, 65, 52, 80, 72] },
    { title: "Read without review", value: "97.6%", bars: [70, 74, 80, 86, 92] },
    { title: "Uploads today", value: "312", bars: [20, 45, 38, 60, 55] },
  ];
  return (
    <div className="signin-cards" aria-hidden="true">
      {cards.map((c, i) => (
        <div key={c.title} className={`signin-card signin-card-${i}`}>
          <div className="signin-card-title">{c.title}</div>
          <div className="signin-card-value">{c.value}</div>
          <div className="signin-card-bars">
            {c.bars.map((h, j) => (
              <span key={j} style={{ height: `${h}%` }} />
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

// The frame around the sign-in page: banner beside a panel with the logo and the page.
export function SignInFrame() {
  const theme = useThemeStore((s) => s.theme);
  const { token } = antdTheme.useToken();
  const banner = bannerFor(theme);
  return (
    <div className={`signin-frame signin-${theme}`} style={{ background: token.colorBgLayout, color: token.colorText }}>
      <FloatingCards />
      <div className="signin-shell" style={{ background: token.colorBgContainer, borderColor: token.colorBorderSecondary }}>
        <div className="signin-banner">
          {banner ? <img src={banner} alt={organisation.organization_name} /> : (
            <div className="signin-banner-fill">
              <div className="signin-banner-name">{organisation.organization_name}</div>
              <div className="signin-banner-line">Scan, read and upload answer sheets from your desk.</div>
            </div>
          )}
        </div>
        <div className="signin-panel">
          <img src={logoFor(theme)} alt={organisation.organization_name} width={56} height={56} style={{ objectFit: "contain" }} />
          <Outlet />
        </div>
      </div>
    </div>
  );
}
