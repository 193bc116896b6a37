/** The file-type icons the page draws, by their names in the set, as SVG data addresses. */
declare module 'virtual:file-icons' {
  const images: Record<string, string>
  export default images
}
