// The institution this build is made for. Logos fall back to the bundled images.
export interface UploadedFile {
  url: string;
  uuid: string;
  file_name: string;
}

export interface OrganisationProfile {
  organization_name: string;
  logo_dark: UploadedFile | null;
  logo_light: UploadedFile | null;
  banner_dark: UploadedFile | null;
  banner_light: UploadedFile | null;
  favicon: UploadedFile | null;
  organization_facebook_link: string;
  organization_instagram_link: string;
  organization_linkedin_link: string;
  organization_x_link: string;
  organization_youtube_link: string;
}

export const organisation: OrganisationProfile = {
  organization_name: "Brevana Institute",
  logo_dark: null,
  logo_light: null,
  banner_dark: null,
  banner_light: null,
  favicon: null,
  organization_facebook_link: "",
  organization_instagram_link: "",
  organization_linkedin_link: "",
  organization_x_link: "",
  organization_youtube_link: "",
};

export function logoFor(theme: "light" | "dark", profile: OrganisationProfile = organisation): string {
  const file = theme === "dark" ? profile.logo_dark : profile.logo_light;
  return file?.url ?? (theme === "dark" ? "/images/logo_dark.png" : "/images/logo_light.png");
}

export function bannerFor(theme: "light" | "dark", profile: OrganisationProfile = organisation): string | null {
  return (theme === "dark" ? profile.banner_dark : profile.banner_light)?.url ?? null;
}
