CREATE DATABASE IF NOT EXISTS `cddl_ch_shard`;

CREATE TABLE IF NOT EXISTS `cddl_ch_shard`.`orders_1` (
  `id` LARGEINT  NOT NULL  COMMENT "",
  `amount` DECIMAL(18, 2)  NOT NULL  COMMENT "",
  `note` STRING  NOT NULL  COMMENT ""
) ENGINE=olap
DUPLICATE KEY(`id`)
COMMENT ""
DISTRIBUTED BY HASH(`id`) BUCKETS 1
PROPERTIES (
  "replication_num" = "3"
);
