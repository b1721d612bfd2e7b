// Self-update: ask the feed for a newer signed build, then download and install it with progress.
// The native side verifies the build's signature before anything is written.
import { Channel, pluginCall } from "./bridge";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

interface UpdateMetadata {
  version: string;
  currentVersion: string;
  notes: string;
  date: string;
}

export class Update {
  readonly version: string;
  readonly currentVersion: string;
  readonly notes: string;
  readonly date: string;

  constructor(metadata: UpdateMetadata) {
    this.version = metadata.version;
    this.currentVersion = metadata.currentVersion;
    this.notes = metadata.notes;
    this.date = metadata.date;
  }

  // Resolves once the build is installed and the last progress message has arrived: the reply
  // and the channel reach the page by different paths, in no promised order.
  async downloadAndInstall(onEvent: (event: DownloadEvent) => void = () => {}): Promise<void> {
    let finished!: () => void;
    const lastMessage = new Promise<void>((resolve) => (finished = resolve));
    const channel = new Channel<DownloadEvent>();
    channel.onmessage = (event) => {
      onEvent(event);
      if (event.event === "Finished") finished();
    };
    try {
      await pluginCall<null>("updater.download_and_install", { channel: channel.id });
      await lastMessage;
    } finally {
      channel.close();
    }
  }
}

// The newer build the feed offers, or null when this one is current.
export async function check(options: { timeout?: number } = {}): Promise<Update | null> {
  const found = await pluginCall<UpdateMetadata | null>("updater.check", options);
  return found ? new Update(found) : null;
}
