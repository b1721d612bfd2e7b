// The server-driven data table: GET list/ gives the columns, POST list/ with the list query gives
// the rows and the count. Small, bordered, rows keyed by uuid, no toasts.
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { Table, type TableColumnsType, type TableProps } from "antd";
import { useState } from "react";
import { showCell } from "@/rules/dateFormat";
import { initialTableQuery, pageSizeOptions, pageTo, sortBy, tableRequest, totalText, type TableQueryState } from "@/rules/listQuery";
import type { Query } from "@/service";
import { tableColumnsQuery, tableRowsQuery, type ListPage } from "@/service/lists";
import { useDateFormats } from "./dateFormats";

export interface TableMeta {
  columns: { key: string; title: string; sortable?: boolean }[];
  filters?: unknown[];
  views?: unknown[];
}

export type { ListPage };

export interface DataTableProps<Row extends { uuid: string }> {
  // The list endpoint, ending in "list/".
  path: string;
  params?: Record<string, string>;
  // Extra address values (for example `label`).
  query?: Query;
  extraColumns?: TableColumnsType<Row>;
}

export function DataTable<Row extends { uuid: string }>({ path, params, query, extraColumns = [] }: DataTableProps<Row>) {
  const [state, setState] = useState<TableQueryState>(() => initialTableQuery());
  const formats = useDateFormats();
  const meta = useQuery({
    ...tableColumnsQuery<TableMeta>(path, params, query),
  });
  const request = tableRequest(state);
  const rows = useQuery({
    ...tableRowsQuery<Row>(path, params, { ...query, ...request.query }, request.body),
    placeholderData: keepPreviousData,
  });

  const sortKey = state.sorts[0];
  const columns: TableColumnsType<Row> = [
    ...(meta.data?.columns ?? []).map((c) => ({
      key: c.key,
      dataIndex: c.key,
      title: c.title,
      sorter: c.sortable !== false,
      sortOrder: sortKey === c.key ? ("ascend" as const) : sortKey === `-${c.key}` ? ("descend" as const) : null,
      render: (v: unknown) => showCell(c.key, v, formats),
    })),
    ...extraColumns,
  ];

  const onChange: TableProps<Row>["onChange"] = (pagination, _filters, sorter, extra) => {
    if (extra.action === "sort" && !Array.isArray(sorter)) {
      setState((s) => sortBy(s, String(sorter.columnKey), sorter.order ?? null));
    } else if (extra.action === "paginate") {
      setState((s) => pageTo(s, pagination.current ?? 1, pagination.pageSize ?? s.limit));
    }
  };

  const count = rows.data?.count ?? 0;
  return (
    <Table<Row>
      size="small"
      bordered
      rowKey="uuid"
      loading={meta.isLoading || rows.isFetching}
      columns={columns}
      dataSource={rows.data?.rows ?? []}
      onChange={onChange}
      pagination={{
        current: state.page,
        pageSize: state.limit,
        total: count,
        showSizeChanger: true,
        pageSizeOptions: pageSizeOptions(count),
        showTotal: totalText,
      }}
    />
  );
}
