// The first page of a module, where signing in lands: the module's pages this user may open, each
// with what it is for, so a new user sees at once where to go. The side bar leads to the same pages.
import { useQuery } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { Skeleton, Typography } from "antd";
import { internalPath, paletteEntries, type Panel } from "@/rules/panels";
import { useAuthStore } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";
import { iconFor } from "@/ui/icons";
import { panelsQuery } from "@/screens/frame/queries";
import "./moduleStart.css";

export function ModuleStart() {
  const user = useAuthStore((s) => s.data);
  const module = useModuleStore((s) => s.selectedModule);
  const panels = useQuery({ ...panelsQuery(module?.uuid ?? ""), enabled: !!module });
  const tree: Panel[] = Array.isArray(panels.data) ? panels.data : [];
  const pages = paletteEntries(tree).flatMap((panel) => {
    const to = internalPath(panel.route);
    return to ? [{ panel, to }] : [];
  });
  const name = user?.display_name || user?.username;

  return (
    <div className="module-start" data-testid="assessment-index">
      <Typography.Title level={3} style={{ marginBottom: 4 }}>
        {module?.module_label || "Welcome"}
      </Typography.Title>
      <Typography.Paragraph type="secondary">
        {name ? `Signed in as ${name}. ` : ""}Choose where to start; the menu on the left leads to the same pages.
      </Typography.Paragraph>
      {panels.isPending && !!module ? (
        <Skeleton active paragraph={{ rows: 3 }} />
      ) : pages.length === 0 ? (
        <Typography.Paragraph>No pages of this module are open to you yet. Ask the exam cell for access.</Typography.Paragraph>
      ) : (
        <nav className="module-start-pages" aria-label="Pages">
          {pages.map(({ panel, to }) => (
            <Link key={panel.uuid} to={to as "/"} className="module-start-page">
              <span className="module-start-icon">{iconFor(panel.icon)}</span>
              <span className="module-start-text">
                <strong>{panel.label}</strong>
                {panel.sub_label && <span className="module-start-sub">{panel.sub_label}</span>}
              </span>
            </Link>
          ))}
        </nav>
      )}
    </div>
  );
}
