// Stand-in for the interface: proves that the page, its module script and the native bridge load.
const status = document.getElementById("status");
if (window.__native) {
  status.textContent = "Native bridge ready";
  window.__native
    .invoke("store.get", { store: "theme.json", key: "theme" })
    .then(([value]) => document.body.classList.toggle("dark", value === "dark"))
    .catch(() => {});
} else {
  status.textContent = "Native bridge unavailable";
}
