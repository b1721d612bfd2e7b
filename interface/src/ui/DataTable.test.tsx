import "@/ui/testing/dom";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { configureClient } from "@/service";
import { DataTable } from "./DataTable";
import { render } from "@/ui/testing/render";

describe("server-driven data table", () => {
  it("shows the service's columns and rows, and asks again non-default after a sort", async () => {
    const sent: { url: string; body: unknown }[] = [];
    configureClient({
      baseUrl: "https://svc",
      transport: async (url, init) => {
        sent.push({ url, body: init.body ? JSON.parse(String(init.body)) : undefined });
        const data = init.method === "GET"
          ? { columns: [{ key: "name", title: "Name", sortable: true }] }
          : { rows: [{ uuid: "1", name: "Alpha" }, { uuid: "2", name: "Beta" }], count: 2 };
        return new Response(JSON.stringify({ data, message: "" }), { headers: { "content-type": "application/json" } });
      },
    });
    render(
      <QueryClientProvider client={new QueryClient()}>
        <DataTable path="/v1/x/list/" />
      </QueryClientProvider>,
    );
    await screen.findByText("Beta");
    expect(screen.getByText("Total 2 items")).toBeInTheDocument();
    const first = sent.find((s) => s.body);
    expect(first?.url).toBe("https://svc/v1/x/list/?page=1&limit=10&default=true");
    expect(first?.body).toMatchObject({ fields: [], sorts: [], filters: { combinator: "and", rules: [] } });

    await act(async () => fireEvent.click(screen.getByText("Name")));
    await waitFor(() => expect(sent.at(-1)?.url).toBe("https://svc/v1/x/list/?page=1&limit=10&default=false"));
    expect(sent.at(-1)?.body).toMatchObject({ sorts: ["name"] });
  });
});
